# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# A scratch configure of SOURCE, with none of the caller's flags and no build
# type, has README's options and defaults, and is Release with Release's flags.

cmake_minimum_required(VERSION 3.25)
foreach(variable CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR)
    unset(ENV{${variable}})
endforeach()
execute_process(COMMAND mktemp -d ${WORK}/options.XXXXXX OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work} -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=${COMPILER}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${work}/CMakeCache.txt options REGEX "^(VECSUM_[A-Z_]+|BUILD_TESTING):(BOOL|STRING)=")
file(STRINGS ${work}/CMakeCache.txt release REGEX "^CMAKE_(BUILD_TYPE|CXX_FLAGS_RELEASE):STRING=")
file(READ ${work}/CMakeFiles/vecsum.dir/flags.make compile)
file(REMOVE_RECURSE ${work})

list(TRANSFORM options REPLACE ":[A-Z]+=" "=")
file(READ ${SOURCE}/README.md readme)
string(REGEX MATCHALL "\n\\| `[A-Z_]+` \\| (`[^`]*`|empty) \\|" table "${readme}")
list(TRANSFORM table REPLACE "\n\\| `([A-Z_]+)` \\| `?([^`]*)`? \\|" "\\1=\\2")
list(TRANSFORM table REPLACE "=empty$" "=")
list(SORT table)
list(SORT options)
if(NOT table STREQUAL options)
    message(FATAL_ERROR "the options and their defaults are [${options}], README's [${table}]")
endif()
string(REGEX MATCH "^CMAKE_BUILD_TYPE:STRING=Release;CMAKE_CXX_FLAGS_RELEASE:STRING=(.+)$" release "${release}")
string(FIND "${compile}" " ${CMAKE_MATCH_1} " at)
# README's compiler flag that leaves no mark on main's code.
string(FIND "${compile}" " -fstack-clash-protection " clash)
if(NOT release OR at EQUAL -1 OR clash EQUAL -1)
    message(FATAL_ERROR "with no build type, the build is not Release, with Release's flags and -fstack-clash-protection")
endif()
