# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The build's options, in a scratch configure of SOURCE with none of the
# caller's flags and no build type: it is Release, with Release's flags, and
# has README's options and defaults. (That VECSUM_HARDENING=OFF adds no
# protection, the parent project of the install test shows.)
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -P options.cmake

cmake_minimum_required(VERSION 3.25)
foreach(variable CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR)
    unset(ENV{${variable}})
endforeach()
execute_process(COMMAND mktemp -d ${WORK}/options.XXXXXX OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work} -G "Unix Makefiles" -DCMAKE_CXX_COMPILER=${COMPILER}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(READ ${work}/CMakeFiles/vecsum.dir/flags.make compile)
file(STRINGS ${work}/CMakeCache.txt cache REGEX "^[A-Z_]+:(BOOL|STRING)=")
set(failures "")
# Every option, and its default, as README's table of options has them.
file(READ ${SOURCE}/README.md readme)
string(REGEX MATCHALL "\n\\| `[A-Z_]+` \\| (`[^`]*`|empty) \\|" table "${readme}")
list(TRANSFORM table REPLACE "\n\\| `([A-Z_]+)` \\| `?([^`]*)`? \\|" "\\1=\\2")
list(TRANSFORM table REPLACE "=empty$" "=")
set(options ${cache})
list(FILTER options INCLUDE REGEX "^(VECSUM_[A-Z_]+|BUILD_TESTING):(BOOL|STRING)=")
list(TRANSFORM options REPLACE ":[A-Z]+=" "=")
list(SORT table)
list(SORT options)
if(NOT table STREQUAL options)
    string(APPEND failures "  the options and their defaults are [${options}], README's [${table}]\n")
endif()
set(release ${cache})
list(FILTER release INCLUDE REGEX "^CMAKE_CXX_FLAGS_RELEASE:")
string(REGEX REPLACE "^[^=]*=" "" release "${release}")
string(FIND "${compile}" " ${release} " at)
if(NOT cache MATCHES "CMAKE_BUILD_TYPE:STRING=Release" OR at EQUAL -1)
    string(APPEND failures "  with no build type, the build is not Release, with Release's flags\n")
endif()
if(failures)
    message(FATAL_ERROR "the options:\n${failures}(the build is left in ${work})")
endif()
file(REMOVE_RECURSE ${work})
