# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The build's options, in two scratch configures of SOURCE with none of the
# caller's flags: "default", with no build type, is Release, with Release's
# flags, and has README's options and defaults; "off", VECSUM_HARDENING=OFF,
# puts none of the protections' flags on main.cpp's compile line or
# vecsum's link line.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -P options.cmake

cmake_minimum_required(VERSION 3.25)
foreach(variable CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR)
    unset(ENV{${variable}})
endforeach()
set(protections -fPIE -pie -fstack-protector -fstack-clash-protection -fcf-protection -mbranch-protection
    -D_FORTIFY_SOURCE -z,relro -z,now -z,noexecstack)
execute_process(COMMAND mktemp -d ${WORK}/options.XXXXXX OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(failures "")
foreach(build default off)
    set(off "")
    if(build STREQUAL "off")
        set(off -DVECSUM_HARDENING=OFF -DBUILD_TESTING=OFF)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/${build} -G "Unix Makefiles"
        -DCMAKE_CXX_COMPILER=${COMPILER} ${off} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${work}/${build}/CMakeFiles/vecsum.dir/flags.make compile)
    file(READ ${work}/${build}/CMakeFiles/vecsum.dir/link.txt link)
    string(REPLACE "-Wl," "" line " ${compile} ${link} ")
    file(STRINGS ${work}/${build}/CMakeCache.txt cache REGEX "^[A-Z_]+:(BOOL|STRING)=")
    if(build STREQUAL "default")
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
        file(STRINGS ${work}/${build}/CMakeCache.txt release REGEX "^CMAKE_CXX_FLAGS_RELEASE:")
        string(REGEX REPLACE "^[^=]*=" "" release "${release}")
        string(FIND "${compile}" " ${release} " at)
        if(NOT cache MATCHES "CMAKE_BUILD_TYPE:STRING=Release" OR at EQUAL -1)
            string(APPEND failures "  with no build type, the build is not Release, with Release's flags\n")
        endif()
    endif()
    foreach(flag IN LISTS protections)
        if(build STREQUAL "off" AND line MATCHES " ${flag}")
            string(APPEND failures "  with VECSUM_HARDENING=OFF, vecsum adds ${flag}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "the options:\n${failures}(the builds are left in ${work})")
endif()
file(REMOVE_RECURSE ${work})
