# Copies the sources into two differently named folders, builds vecsum in
# each with this build's own settings, and requires bit-identical
# executables: no folder name, date or time may end up in the build.
#
# cmake -DSOURCE=... -DWORK=... -DSETTINGS=... -DGENERATOR=... -DMULTI=ON|OFF
#       -DCONFIG=... -P reproducible.cmake
# SETTINGS is an initial cache (cmake -C) with the build's compiler, flags
# and options.

cmake_minimum_required(VERSION 3.20...3.28)

execute_process(COMMAND mktemp -d ${WORK}/reproducible.XXXXXX
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(MULTI)
    set(config -DCMAKE_CONFIGURATION_TYPES=${CONFIG} -DCMAKE_DEFAULT_BUILD_TYPE=${CONFIG})
    set(exe ${CONFIG}/vecsum)
else()
    set(config -DCMAKE_BUILD_TYPE=${CONFIG})
    set(exe vecsum)
endif()
set(hashes "")
foreach(tree first second-folder-with-a-longer-name)
    set(src ${work}/${tree})
    # What configuring and building vecsum reads; the tests are left out.
    file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/main.cpp ${SOURCE}/LICENSE ${SOURCE}/README.md
        ${SOURCE}/NEWS ${SOURCE}/cmake ${SOURCE}/doc ${SOURCE}/packaging DESTINATION ${src})
    set(build ${src}/build-${tree})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -C ${SETTINGS} -S ${src} -B ${build} -G ${GENERATOR}
            ${config} -DBUILD_TESTING=OFF
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${build} --config ${CONFIG} --target vecsum
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    file(SHA256 ${build}/${exe} hash)
    message(STATUS "${hash}  ${build}/${exe}")
    list(APPEND hashes ${hash})
endforeach()

list(REMOVE_DUPLICATES hashes)
list(LENGTH hashes distinct)
if(NOT distinct EQUAL 1)
    message(FATAL_ERROR "the two builds differ; they are left in ${work}")
endif()
file(REMOVE_RECURSE ${work})
