# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The documents show the facts as their one source holds them:
#   - the line, its bytes in hexadecimal, its size and the page's od example
#     as tests/expected-line holds them, wherever README.md, the manual page
#     and this version's NEWS entry show them; every "N bytes" in those, in
#     HACKING.md and in bench/README.md is the line's size, and every list
#     of sums in README.md, the page and the NEWS entry is the line's;
#   - every "vecsum VERSION", vecsum-VERSION or vecsum_VERSION in README.md,
#     HACKING.md and bench/README.md is project()'s version (the page is
#     given it when it is configured).
#
# cmake -DEXPECTED_LINE=... -DVERSION=... -DSOURCE=... -P docs.cmake

cmake_minimum_required(VERSION 3.21...3.28)

file(READ ${EXPECTED_LINE} line)
file(SIZE ${EXPECTED_LINE} size)
file(READ ${EXPECTED_LINE} bytes HEX)
string(TOUPPER "${bytes}" bytes)
string(REGEX REPLACE "(..)" "\\1 " hex "${bytes}")
string(STRIP "${hex}" hex)
# The page's roff keeps a trailing space as "\ ".
string(REGEX REPLACE " \n$" "\\\\ \n" roff_line "${line}")
# The line without its line feed, and its sums with their commas ("1, 2,").
string(REGEX REPLACE "\n$" "" text "${line}")
string(STRIP "${text}" sums)
# What `od -An -c` shows of the line, in roff: a backslash is \e.
find_program(OD od)
if(NOT OD)
    message(FATAL_ERROR "od is needed to check the manual page's example")
endif()
execute_process(COMMAND ${OD} -An -c ${EXPECTED_LINE} OUTPUT_VARIABLE od COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\\" "\\e" od "${od}")

file(READ ${SOURCE}/README.md readme)
file(READ ${SOURCE}/doc/vecsum.1.in manual)
file(READ ${SOURCE}/HACKING.md hacking)
file(READ ${SOURCE}/bench/README.md bench)
# This version's entry of NEWS, from its heading to the next one.
file(READ ${SOURCE}/NEWS news)
string(FIND "${news}" "vecsum ${VERSION} (" at)
if(at EQUAL -1)
    message(FATAL_ERROR "NEWS has no entry for vecsum ${VERSION}")
endif()
string(SUBSTRING "${news}" ${at} -1 news)
string(REGEX REPLACE "\n+vecsum [^\n]+ \\([^\n]+\\)\n.*" "\n" news "${news}")

set(file_readme README.md)
set(file_manual doc/vecsum.1.in)
set(file_news "NEWS's entry for ${VERSION}")
set(file_hacking HACKING.md)
set(file_bench bench/README.md)
set(failures "")
# shows(WHERE TEXT): the document WHERE holds TEXT.
function(shows where text)
    string(FIND "${${where}}" "${text}" at)
    if(at EQUAL -1)
        string(REPLACE "\n" "\\n" text "${text}")
        set(failures "${failures}  ${file_${where}} does not show: ${text}\n" PARENT_SCOPE)
    endif()
endfunction()
# each_is(WHERE REGEX VALUE WHAT): in every match of REGEX in WHERE, its
# first group is VALUE.
function(each_is where regex value what)
    string(REGEX MATCHALL "${regex}" matches "${${where}}")
    foreach(match IN LISTS matches)
        string(REGEX MATCH "${regex}" _ "${match}")
        if(NOT CMAKE_MATCH_1 STREQUAL value)
            string(APPEND failures "  ${file_${where}} shows ${what} ${CMAKE_MATCH_1}, not ${value}\n")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

shows(readme "\n```\n${line}```\n")
shows(readme "exactly ${size} bytes, `${hex}`")
shows(manual "\n.EX\n${roff_line}.EE\n")
shows(manual "\n.EX\n$ vecsum\n${roff_line}.EE\n")
shows(manual "exactly these ${size} bytes")
shows(manual "\n${hex}\n")
shows(manual "| od \\-An \\-c\n${od}.EE\n")
shows(news "${size} bytes")
shows(news "\"${text}\" and a line feed")
foreach(where readme manual news hacking bench)
    each_is(${where} "([0-9]+) bytes" "${size}" "a size of")
endforeach()
foreach(where readme manual news)
    each_is(${where} "([0-9]+(, [0-9]+)+,?)" "${sums}" "the sums")
endforeach()
foreach(where readme hacking bench)
    each_is(${where} "vecsum[-_ ]([0-9]+(\\.[0-9]+)+)" "${VERSION}" "the version")
endforeach()
if(failures)
    message(FATAL_ERROR "the documents differ from tests/expected-line or project()'s version:\n${failures}")
endif()
message(STATUS "ok: the documents show the line, its ${size} bytes (${hex}) and vecsum ${VERSION}")
