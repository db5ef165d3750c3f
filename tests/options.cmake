# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The build's options and the user's flags, from main.cpp's compile line and
# vecsum's link line in three scratch configures of SOURCE, with none of the
# caller's flags: "default", with no build type and a spelling of every
# protection in Debug's flags alone, is Release, with Release's flags, has
# README's options and defaults and every protection of vecsum's where the
# compiler has it; "flags", those spellings in CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, and "config", in Release's, which is the build
# type, have no protection of vecsum's.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -DPROCESSOR=... -P options.cmake

cmake_minimum_required(VERSION 3.25)
foreach(variable CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR)
    unset(ENV{${variable}})
endforeach()

# "PROTECTION|WHAT VECSUM ADDS TO THE COMPILE LINE|TO THE LINK LINE|A USER'S
# SPELLING|cxx OR link"; the linker's words spelt one way, as below.
set(protections
    "PIE|-fPIE|-pie|-no-pie|link"
    "the stack protector|-fstack-protector-strong||-fno-stack-protector|cxx"
    "stack clash protection|-fstack-clash-protection||-fno-stack-clash-protection|cxx"
    "_FORTIFY_SOURCE|-D_FORTIFY_SOURCE=2||-U_FORTIFY_SOURCE|cxx"
    "RELRO||-zrelro|-Wl,-z,norelro|link"
    "BIND_NOW||-znow|-Xlinker -z -Xlinker lazy|link"
    "the non-executable stack||-znoexecstack|-z execstack|link")
# Control-flow protection is the target's own.
if(PROCESSOR MATCHES "^(x86_64|i[3-6]86)$")
    list(APPEND protections "control-flow protection|-fcf-protection||-fcf-protection=none|cxx")
elseif(PROCESSOR STREQUAL "aarch64")
    list(APPEND protections "branch protection|-mbranch-protection=standard||-mbranch-protection=none|cxx")
endif()
# What the compiler refuses or warns of, or sets itself, is not vecsum's to add.
execute_process(COMMAND ${COMPILER} -O2 -dM -E -x c++ - INPUT_FILE /dev/null OUTPUT_VARIABLE macros)
set(cxx "")
set(link "")
set(added "")
foreach(protection IN LISTS protections)
    string(REPLACE "|" ";" protection "${protection}")
    list(POP_FRONT protection what compile linked spelling kind)
    execute_process(COMMAND ${COMPILER} ${compile} -fsyntax-only -x c++ -
        INPUT_FILE /dev/null RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR warnings OR compile MATCHES "FORTIFY" AND macros MATCHES "_FORTIFY_SOURCE")
        message(STATUS "not vecsum's to add here: ${what}")
        continue()
    endif()
    list(APPEND added ${compile} ${linked})
    string(APPEND ${kind} " ${spelling}")
endforeach()

execute_process(COMMAND mktemp -d ${WORK}/options.XXXXXX OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(default -DCMAKE_CXX_FLAGS_DEBUG=${cxx} -DCMAKE_EXE_LINKER_FLAGS_DEBUG=${link})
set(flags -DCMAKE_CXX_FLAGS=${cxx} -DCMAKE_EXE_LINKER_FLAGS=${link} -DBUILD_TESTING=OFF)
set(config -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=${cxx} -DCMAKE_EXE_LINKER_FLAGS_RELEASE=${link}
    -DBUILD_TESTING=OFF)
set(failures "")
foreach(build default flags config)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/${build} -G "Unix Makefiles"
        -DCMAKE_CXX_COMPILER=${COMPILER} ${${build}} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(STRINGS ${work}/${build}/CMakeFiles/vecsum.dir/flags.make compile REGEX "^CXX_(DEFINES|FLAGS) = ")
    file(READ ${work}/${build}/CMakeFiles/vecsum.dir/link.txt line)
    string(REGEX REPLACE "(^|;)CXX_[A-Z]+ = " " " line "${line} ${compile}")
    string(REGEX REPLACE "-Wl,|-Xlinker" " " words " ${line} ")
    string(REGEX REPLACE "[ \t\n,]+" " " words "${words}")
    string(REGEX REPLACE " -z ([^ ]+)" " -z\\1" words "${words}")
    separate_arguments(words UNIX_COMMAND "${words}")
    file(STRINGS ${work}/${build}/CMakeCache.txt cache REGEX "^[A-Z_]+:(BOOL|STRING)=")
    foreach(word IN LISTS added)
        if(build STREQUAL "default" AND NOT word IN_LIST words)
            string(APPEND failures "  ${build}: vecsum adds no ${word}, where your flags say nothing of it\n")
        elseif(NOT build STREQUAL "default" AND word IN_LIST words)
            string(APPEND failures "  ${build}: vecsum adds ${word}, where your flags chose\n")
        endif()
    endforeach()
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
            string(APPEND failures "  ${build}: the options and their defaults are [${options}], README's [${table}]\n")
        endif()
        string(REGEX MATCH "CMAKE_CXX_FLAGS_RELEASE:STRING=([^;]*)" _ "${cache}")
        string(FIND " ${line} " " ${CMAKE_MATCH_1} " at)
        if(NOT cache MATCHES "CMAKE_BUILD_TYPE:STRING=Release" OR at EQUAL -1)
            string(APPEND failures "  ${build}: with no build type, the build is not Release, with Release's flags\n")
        endif()
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "the options and your flags:\n${failures}(the builds are left in ${work})")
endif()
message(STATUS "ok: ${added}")
file(REMOVE_RECURSE ${work})
