# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Installs BUILD's CONFIG, and natively vecsum inside the parent project of
# tests/fixtures/parent, built with the same generator and layout, each into
# a stage that must hold the files below and no other; their vecsum must
# print the line.

cmake_minimum_required(VERSION 3.25)
# A caller's DESTDIR would move every stage.
unset(ENV{DESTDIR})
execute_process(COMMAND mktemp -d ${WORK}/install.XXXXXX
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# Each stage: its build, its DOCDIR, and its files besides the page and the
# documents, each with what it must be: own's vecsum is CONFIG's EXE.
set(stages own)
set(own ${BUILD} ${DOCDIR} ${BINDIR}/vecsum=${EXE})
if(NOT EMULATOR)
    list(APPEND stages parent)
    set(parent ${work}/parent-build share/doc/vecsum ${BINDIR}/vecsum=
        share/doc/parent/README.md=${SOURCE}/tests/fixtures/parent/README.md)
    # With no build type, which vecsum must leave empty; multi-config, CONFIG alone.
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/fixtures/parent -B ${work}/parent-build
        -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE= -DCMAKE_CONFIGURATION_TYPES=${CONFIGURATION_TYPES}
        -DVECSUM_LIBC=${LIBC} -DCMAKE_INSTALL_BINDIR=${BINDIR} -DCMAKE_INSTALL_MANDIR=${MANDIR} -DVECSUM_SOURCE_DIR=${SOURCE}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/parent-build --config "${CONFIG}"
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
endif()
file(READ ${EXPECTED_LINE} line)
# The documents that packaging/contents.tsv says.
include(${SOURCE}/cmake/manifest.cmake)
vecsum_manifest(contents)
list(REMOVE_ITEM contents_installed -)
foreach(stage IN LISTS stages)
    list(POP_FRONT ${stage} build docdir)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --config "${CONFIG}" --prefix ${work}/${stage}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    list(TRANSFORM contents_installed REPLACE ".+" "${docdir}/\\0=${SOURCE}/\\0" OUTPUT_VARIABLE documents)
    set(files ${MANDIR}/man1/vecsum.1= ${${stage}} ${documents})
    list(TRANSFORM files REPLACE "=.*" "" OUTPUT_VARIABLE names)
    file(GLOB_RECURSE installed RELATIVE ${work}/${stage} ${work}/${stage}/*)
    list(SORT names)
    if(NOT installed STREQUAL names)
        message(FATAL_ERROR "${stage}: installs [${installed}], not [${names}] (left in ${work})")
    endif()
    foreach(file IN LISTS files)
        string(REGEX MATCH "^(.*)=(.+)$" _ "${file}")
        if(CMAKE_MATCH_2)
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CMAKE_MATCH_2}
                ${work}/${stage}/${CMAKE_MATCH_1} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "${stage}: ${CMAKE_MATCH_1} is not ${CMAKE_MATCH_2} (left in ${work})")
            endif()
        endif()
    endforeach()
    execute_process(COMMAND ${EMULATOR} ${work}/${stage}/${BINDIR}/vecsum OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL line)
        message(FATAL_ERROR "${stage}: the installed vecsum ends with ${rc} and prints [${out}] (left in ${work})")
    endif()
endforeach()
file(REMOVE_RECURSE ${work})
