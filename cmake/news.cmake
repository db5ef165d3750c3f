# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# NEWS has one entry per version, newest first, headed "vecsum VERSION
# (YYYY-MM-DD)". This version's entry dates the manual page and, unless
# SOURCE_DATE_EPOCH says otherwise, every release artifact; the .deb's
# changelog is made from it. Sets:
#   VECSUM_DATE        the entry's date, YYYY-MM-DD
#   vecsum_news_entry  the entry's text, without its heading

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
file(READ ${PROJECT_SOURCE_DIR}/NEWS vecsum_news)
string(REPLACE "." "\\." vecsum_version_pattern ${PROJECT_VERSION})
string(REGEX MATCH "(^|\n)vecsum ${vecsum_version_pattern} \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)\n"
    vecsum_news_heading "${vecsum_news}")
if(NOT vecsum_news_heading)
    message(FATAL_ERROR "vecsum: NEWS has no entry \"vecsum ${PROJECT_VERSION} (YYYY-MM-DD)\" for this version")
endif()
set(VECSUM_DATE ${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4})

string(FIND "${vecsum_news}" "${vecsum_news_heading}" at)
string(LENGTH "${vecsum_news_heading}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${vecsum_news}" ${at} -1 vecsum_news_entry)
string(REGEX REPLACE "\nvecsum [^\n]+ \\([^\n]+\\)\n.*" "" vecsum_news_entry "${vecsum_news_entry}")
string(REGEX REPLACE "^\n+|\n+$" "" vecsum_news_entry "${vecsum_news_entry}")
