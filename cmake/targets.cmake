# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The table of targets, cmake/targets.tsv, for CMake.
# vecsum_targets(VAR): the names of every target, in the table's order.
# vecsum_target(FIELD VALUE PREFIX): the first row whose FIELD is VALUE, as
# PREFIX_name, PREFIX_processor, ... (a field's "-" is empty, and the
# options' fields are lists); PREFIX_name is empty where no row has it.

set(vecsum_targets_file ${CMAKE_CURRENT_LIST_DIR}/targets.tsv)
set(vecsum_targets_fields name processor debian gnu musl emulator compile link libraries machine)

function(vecsum_targets var)
    file(STRINGS ${vecsum_targets_file} rows REGEX "^[^#]")
    set(names "")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "^[^\t]+" name "${row}")
        list(APPEND names ${name})
    endforeach()
    set(${var} ${names} PARENT_SCOPE)
endfunction()

function(vecsum_target field value prefix)
    file(STRINGS ${vecsum_targets_file} rows REGEX "^[^#]")
    list(FIND vecsum_targets_fields ${field} at)
    foreach(name IN LISTS vecsum_targets_fields)
        set(${prefix}_${name} "" PARENT_SCOPE)
    endforeach()
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" cells "${row}")
        list(LENGTH cells count)
        list(LENGTH vecsum_targets_fields expected)
        if(NOT count EQUAL expected)
            message(FATAL_ERROR "vecsum: ${vecsum_targets_file}: ${count} fields, not ${expected}: ${row}")
        endif()
        list(GET cells ${at} cell)
        if(cell STREQUAL value)
            foreach(name cell IN ZIP_LISTS vecsum_targets_fields cells)
                if(cell STREQUAL "-")
                    set(cell "")
                endif()
                separate_arguments(cell UNIX_COMMAND "${cell}")
                set(${prefix}_${name} "${cell}" PARENT_SCOPE)
            endforeach()
            return()
        endif()
    endforeach()
endfunction()
