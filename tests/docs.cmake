# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# README.md and the manual page show the line, its bytes in hexadecimal and
# its size as tests/data/expected-line holds them, and every "N bytes" and
# list of sums in them is the line's. README's commands name VERSION, and its
# table of targets has a row for each of packaging/targets.tsv, and no other.

cmake_minimum_required(VERSION 3.25)
file(READ ${EXPECTED_LINE} line)
file(SIZE ${EXPECTED_LINE} size)
file(READ ${EXPECTED_LINE} hex HEX)
string(TOUPPER "${hex}" hex)
string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
string(STRIP "${hex}" hex)
# The page's roff keeps a trailing space as "\ ".
string(REGEX REPLACE " \n$" "\\\\ \n" roff_line "${line}")
string(STRIP "${line}" sums)
file(READ ${SOURCE}/README.md README.md)
file(READ ${SOURCE}/doc/vecsum.1.in vecsum.1.in)

set(failures "")
# shows(DOCUMENT TEXT...): DOCUMENT holds each TEXT.
function(shows document)
    foreach(text IN LISTS ARGN)
        string(FIND "${${document}}" "${text}" at)
        if(at EQUAL -1)
            string(REPLACE "\n" "\\n" text "${text}")
            set(failures "${failures}  ${document} does not show: ${text}\n")
        endif()
    endforeach()
    # Every size and every list of sums is the line's.
    string(REGEX MATCHALL "[0-9]+ bytes|[0-9]+(, [0-9]+)+,?" found "${${document}}")
    list(REMOVE_ITEM found "${size} bytes" "${sums}")
    if(found)
        set(failures "${failures}  ${document} shows ${found}, not the line's ${size} bytes or ${sums}\n")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
shows(README.md "\n```\n${line}```\n" "exactly ${size} bytes, `${hex}`")
shows(vecsum.1.in "\n.EX\n${roff_line}.EE\n" "\n.EX\n$ vecsum\n${roff_line}.EE\n" "exactly these ${size} bytes"
    "\n${hex}\n")
shows(README.md "\n```sh\nversion=${VERSION}\n")
# Each target's row: its tarball's, .deb's and RPM package's names, as the
# manifest names them, of README's $version.
include(${SOURCE}/cmake/manifest.cmake)
vecsum_manifest(targets)
vecsum_manifest(artifacts)
set(row "| `{debian}` |")
foreach(kind tarball deb rpm)
    list(FIND artifacts_kind ${kind} at)
    list(GET artifacts_name ${at} name)
    string(APPEND row " `${name}` |")
endforeach()
string(REPLACE "{upstream}" "$version" row "${row}")
string(REPLACE "{version}" "$version-1" row "${row}")
set(targets "")
foreach(debian IN LISTS targets_debian)
    list(FIND targets_debian ${debian} at)
    set(line "${row}")
    foreach(column IN LISTS targets_columns)
        list(GET targets_${column} ${at} cell)
        string(REPLACE "{${column}}" "${cell}" line "${line}")
    endforeach()
    list(APPEND targets "${line}")
endforeach()
string(REGEX MATCHALL "\n\\| `[^`\n]+` \\| `vecsum-[^\n]*" table "${README.md}")
list(TRANSFORM table STRIP)
if(NOT table STREQUAL targets)
    list(JOIN targets "\n    " targets)
    set(failures "${failures}  README.md's table of targets is not, in order:\n    ${targets}\n")
endif()
if(failures)
    message(FATAL_ERROR "the documents and tests/data/expected-line:\n${failures}")
endif()
