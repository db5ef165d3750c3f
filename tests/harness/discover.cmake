# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Lists the rows of the harness's table after each build of the harness:
# runs `HARNESS --list` (through EMULATOR, in a cross build) and writes
# OUTPUT, one vecsum_row(NAME LABELS) a row, which tests/cases-tests.cmake
# turns into the tests of that configuration.
#
# cmake -DHARNESS=... [-DEMULATOR=...] -DOUTPUT=... -P discover.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${HARNESS} --list OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "vecsum: ${HARNESS} --list failed: ${status}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(rows "")
foreach(row IN LISTS listing)
    if(row MATCHES "^([^\t]+)\t([^\t]*)$")
        string(APPEND rows "vecsum_row([==[${CMAKE_MATCH_1}]==] [==[${CMAKE_MATCH_2}]==])\n")
    elseif(NOT row STREQUAL "")
        message(FATAL_ERROR "vecsum: ${HARNESS} --list printed a line that is not NAME<tab>LABELS: ${row}")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "${rows}")
