# Copies the sources into two differently named folders, builds vecsum in
# each with the same compiler and settings, and requires bit-identical
# executables: no folder name, date or time may end up in the build.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -DGENERATOR=... -DBUILD_TYPE=...
#       -DSTATIC=... -P reproducible.cmake

file(REMOVE_RECURSE ${WORK})
set(hashes "")
foreach(tree first second-folder-with-a-longer-name)
    set(src ${WORK}/${tree})
    file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/main.cpp ${SOURCE}/doc ${SOURCE}/tests
        DESTINATION ${src})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${src} -B ${src}/build-${tree} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DVECSUM_STATIC=${STATIC}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${src}/build-${tree} --target vecsum
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    file(SHA256 ${src}/build-${tree}/vecsum hash)
    message(STATUS "${hash}  ${src}/build-${tree}/vecsum")
    list(APPEND hashes ${hash})
endforeach()

list(REMOVE_DUPLICATES hashes)
list(LENGTH hashes distinct)
if(NOT distinct EQUAL 1)
    message(FATAL_ERROR "the two builds differ")
endif()
file(REMOVE_RECURSE ${WORK})
