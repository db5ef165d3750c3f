# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Installs the build BUILD into a staging prefix, and, natively, builds and
# installs vecsum as a part of the parent project of tests/fixtures/parent,
# which stops if vecsum changed its build type or gave it tests. Each stage
# must hold vecsum, its manual page, and README.md, LICENSE and NEWS in
# DOCDIR (the parent's: in share/doc/vecsum), and the parent's stage its own
# README.md, as it is. The installed vecsum must print the line.
#
# cmake -DBUILD=... -DDOCDIR=... -DSOURCE=... -DWORK=... -DEXPECTED_LINE=...
#       [-DEMULATOR=...] -DGENERATOR=... -DCXX=... -DLIBC=... -P install.cmake

cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND mktemp -d ${WORK}/install.XXXXXX
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(vecsum bin/vecsum share/man/man1/vecsum.1)
set(stages own)
if(NOT EMULATOR)
    list(APPEND stages parent)
    # With no build type, which vecsum must leave empty.
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/fixtures/parent -B ${work}/parent-build
        -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE= -DVECSUM_LIBC=${LIBC}
        -DVECSUM_SOURCE_DIR=${SOURCE} COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/parent-build COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
endif()
set(build_own ${BUILD})
set(build_parent ${work}/parent-build)
set(docdir_own ${DOCDIR})
set(docdir_parent share/doc/vecsum)
set(files_parent share/doc/parent/README.md)
set(failures "")
foreach(stage IN LISTS stages)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build_${stage}} --prefix ${work}/${stage}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    list(APPEND files_${stage} ${vecsum} ${docdir_${stage}}/LICENSE ${docdir_${stage}}/NEWS ${docdir_${stage}}/README.md)
    file(GLOB_RECURSE installed RELATIVE ${work}/${stage} ${work}/${stage}/*)
    list(SORT installed)
    list(SORT files_${stage})
    if(NOT installed STREQUAL files_${stage})
        string(APPEND failures "  ${stage}: installs [${installed}], not [${files_${stage}}]\n")
        continue()
    endif()
    foreach(file ${docdir_${stage}}/LICENSE=LICENSE ${docdir_${stage}}/NEWS=NEWS ${docdir_${stage}}/README.md=README.md
            share/doc/parent/README.md=tests/fixtures/parent/README.md)
        string(REPLACE "=" ";" file "${file}")
        list(GET file 0 installed)
        list(GET file 1 source)
        if(EXISTS ${work}/${stage}/${installed})
            file(SHA256 ${SOURCE}/${source} want)
            file(SHA256 ${work}/${stage}/${installed} got)
            if(NOT got STREQUAL want)
                string(APPEND failures "  ${stage}: ${installed} is not ${source}\n")
            endif()
        endif()
    endforeach()
    execute_process(COMMAND ${EMULATOR} ${work}/${stage}/bin/vecsum OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    file(READ ${EXPECTED_LINE} line)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL line)
        string(APPEND failures "  ${stage}: the installed vecsum ends with ${rc} and prints [${out}]\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "installing vecsum:\n${failures}(left in ${work})")
endif()
message(STATUS "ok: ${stages}: ${vecsum}")
file(REMOVE_RECURSE ${work})
