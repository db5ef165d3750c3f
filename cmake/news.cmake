# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# NEWS has one entry per version, newest first, headed "vecsum VERSION
# (YYYY-MM-DD)". Included, it sets VECSUM_DATE, which dates the manual page.
# Run as `cmake -P cmake/news.cmake`, as the release does, it also stops where
# debian/changelog's first entry is not NEWS's of this version, items and date;
# not in a build, as a distribution adds its own (an NMU, a new revision).
if(CMAKE_SCRIPT_MODE_FILE)
    get_filename_component(PROJECT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
    file(STRINGS ${PROJECT_SOURCE_DIR}/CMakeLists.txt project REGEX "^project\\(vecsum VERSION ")
    string(REGEX REPLACE ".* VERSION ([^ ]+) .*" "\\1" PROJECT_VERSION "${project}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
file(READ ${PROJECT_SOURCE_DIR}/NEWS news)
string(REPLACE "." "\\." version "${PROJECT_VERSION}")
if(NOT news MATCHES "(^|\n)vecsum ${version} \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)\n\n(.*)")
    message(FATAL_ERROR "vecsum: NEWS has no entry \"vecsum ${PROJECT_VERSION} (YYYY-MM-DD)\" for this version")
endif()
set(VECSUM_DATE ${CMAKE_MATCH_2})
string(REGEX REPLACE "\n+vecsum [^\n]*\n.*|\n+$" "" news_items "${CMAKE_MATCH_3}")
if(NOT CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

file(READ ${PROJECT_SOURCE_DIR}/debian/changelog changelog)
string(FIND "${changelog}" "\n -- " end)
string(SUBSTRING "${changelog}" 0 ${end} entry)
string(SUBSTRING "${changelog}" ${end} -1 trailer)
string(REGEX MATCH "^vecsum \\(([^)]+)-[^)-]+\\)[^\n]*\n\n(.*[^\n])" _ "${entry}")
set(changelog_version "${CMAKE_MATCH_1}")
set(changelog_items "${CMAKE_MATCH_2}")
# The day as the trailer writes it, whatever its time zone, which date then
# refuses unless it is "DAY MONTH YEAR".
string(REGEX REPLACE "^\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9]+ [A-Z][a-z][a-z] [0-9]+) .*" "\\1" day "${trailer}")
execute_process(COMMAND date -u -d "${day}" +%F OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT changelog_version STREQUAL PROJECT_VERSION OR NOT changelog_date STREQUAL VECSUM_DATE
        OR NOT changelog_items STREQUAL news_items)
    message(FATAL_ERROR "vecsum: debian/changelog's first entry is not NEWS's of ${PROJECT_VERSION}: "
        "the same version, date (${VECSUM_DATE}) and items")
endif()
