# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Checks the harness's ELF reader against readelf: the program headers of
# EXE, as `HARNESS --segments EXE` prints them (run through EMULATOR, a list
# joined with |, in a cross build), must be those that `READELF -lW` shows,
# with the same type where the harness looks for it, offset, address and
# size in memory.
#
# cmake -DHARNESS=... -DEMULATOR=... -DREADELF=... -DEXE=... -P segments.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${HARNESS} --segments ${EXE} OUTPUT_VARIABLE read RESULT_VARIABLE status)
execute_process(COMMAND ${READELF} -lW ${EXE} OUTPUT_VARIABLE shown COMMAND_ERROR_IS_FATAL ANY)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the harness cannot read the program headers of ${EXE}")
endif()
set(hex "0x[0-9a-f]+")
string(REGEX MATCHALL "\n  [A-Z_]+ +${hex} ${hex} ${hex} ${hex} ${hex}" headers "${shown}")
set(expected "")
foreach(header IN LISTS headers)
    string(REGEX MATCH "([A-Z_]+) +(${hex}) (${hex}) ${hex} ${hex} (${hex})" _ "${header}")
    set(type ${CMAKE_MATCH_1})
    set(fields ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    if(NOT type MATCHES "^(LOAD|INTERP|GNU_RELRO)$")
        set(type other)
    endif()
    set(numbers "")
    foreach(number IN LISTS fields)
        math(EXPR number "${number}" OUTPUT_FORMAT HEXADECIMAL)
        string(APPEND numbers " ${number}")
    endforeach()
    string(APPEND expected "${type}${numbers}\n")
endforeach()
# printf's %#x writes 0 as 0, and math as 0x0.
string(REGEX REPLACE "(^| )0( |\n)" "\\10x0\\2" read "${read}")
string(REGEX REPLACE "(^| )0( |\n)" "\\10x0\\2" read "${read}")
if(expected STREQUAL "" OR NOT read STREQUAL expected)
    message(FATAL_ERROR "the harness read the program headers of ${EXE} as\n${read}readelf shows\n${expected}")
endif()
message(STATUS "the harness reads the program headers as readelf shows them:\n${read}")
