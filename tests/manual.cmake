# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Renders the manual page and requires that man and groff have nothing to
# warn about.
#
# cmake -DMANUAL=... -P manual.cmake

cmake_minimum_required(VERSION 3.21...3.28)

find_program(MAN man)
find_program(GROFF groff)
if(NOT MAN OR NOT GROFF)
    message(STATUS "SKIPPED: the manual page check needs man and groff")
    return()
endif()

execute_process(COMMAND ${MAN} --warnings -l ${MANUAL}
    OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${MANUAL}: status ${rc}\n${warnings}")
endif()
foreach(heading NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES)
    string(FIND "${page}" "\n${heading}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the rendered page has no ${heading} section")
    endif()
endforeach()
