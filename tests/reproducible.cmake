# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Copies the sources into two differently named folders, builds vecsum in
# each with this build's own settings, on its own and as a part of the
# parent project in tests/parent, and requires bit-identical executables
# from the two folders: no folder name, date or time may end up in the build.
#
# cmake -DSOURCE=... -DWORK=... -DBUILD_SETTINGS=... -DGENERATOR=... -DMULTI=ON|OFF
#       -DCONFIG=... -P reproducible.cmake
# BUILD_SETTINGS is the initial cache (cmake -C) that tests/CMakeLists.txt
# writes, with the build's compiler, flags and options.

cmake_minimum_required(VERSION 3.21...3.28)

execute_process(COMMAND mktemp -d ${WORK}/reproducible.XXXXXX
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(MULTI)
    set(config_args -DCMAKE_CONFIGURATION_TYPES=${CONFIG} -DCMAKE_DEFAULT_BUILD_TYPE=${CONFIG})
    set(exe ${CONFIG}/vecsum)
else()
    set(config_args -DCMAKE_BUILD_TYPE=${CONFIG})
    set(exe vecsum)
endif()
set(own "")
set(in_parent "")
foreach(tree first second-folder-with-a-longer-name)
    set(src ${work}/${tree}/vecsum)
    # What configuring and building vecsum reads.
    file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/main.cpp ${SOURCE}/LICENSE ${SOURCE}/README.md
        ${SOURCE}/NEWS ${SOURCE}/cmake ${SOURCE}/doc ${SOURCE}/packaging DESTINATION ${src})
    file(COPY ${SOURCE}/tests/expected-line DESTINATION ${src}/tests)
    file(COPY ${SOURCE}/tests/parent DESTINATION ${work}/${tree})
    foreach(built_as own in_parent)
        if(built_as STREQUAL "own")
            set(source ${src})
            set(build ${work}/${tree}/build-${tree})
            set(path ${exe})
        else()
            set(source ${work}/${tree}/parent)
            set(build ${work}/${tree}/parent-build-${tree})
            set(path vecsum/${exe})
        endif()
        execute_process(
            COMMAND ${CMAKE_COMMAND} -C ${BUILD_SETTINGS} -S ${source} -B ${build} -G ${GENERATOR}
                ${config_args} -DBUILD_TESTING=OFF -DVECSUM_SOURCE_DIR=${src}
            COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
        execute_process(
            COMMAND ${CMAKE_COMMAND} --build ${build} --config ${CONFIG} --target vecsum
            COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
        file(SHA256 ${build}/${path} hash)
        message(STATUS "${hash}  ${build}/${path}")
        list(APPEND ${built_as} ${hash})
    endforeach()
endforeach()

foreach(built_as own in_parent)
    list(REMOVE_DUPLICATES ${built_as})
    list(LENGTH ${built_as} distinct)
    if(NOT distinct EQUAL 1)
        message(FATAL_ERROR "the two builds differ (${built_as}); they are left in ${work}")
    endif()
endforeach()
file(REMOVE_RECURSE ${work})
