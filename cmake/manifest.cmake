# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# vecsum_manifest(TABLE): the table packaging/TABLE.tsv of the release's
# manifest, read by its columns' names: each column NAME as the list
# TABLE_NAME, a cell a row, and the names in order as TABLE_columns.
set(vecsum_manifest ${CMAKE_CURRENT_LIST_DIR}/../packaging)
function(vecsum_manifest table)
    set(file ${vecsum_manifest}/${table}.tsv)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
    file(STRINGS ${file} rows REGEX "^[^#]")
    list(POP_FRONT rows columns)
    string(REPLACE "\t" ";" columns "${columns}")
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" cells "${row}")
        foreach(column cell IN ZIP_LISTS columns cells)
            list(APPEND ${table}_${column} "${cell}")
        endforeach()
    endforeach()
    set(${table}_columns ${columns})
    list(TRANSFORM columns PREPEND ${table}_)
    return(PROPAGATE ${table}_columns ${columns})
endfunction()
