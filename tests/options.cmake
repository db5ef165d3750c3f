# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The build's options and the user's flags, read from main.cpp's compile line
# and vecsum's link line in three scratch configures of SOURCE, none of them
# with the caller's flags:
#   default  no build type, and a spelling for every protection in the
#            flags of Debug alone: the build is Release, with Release's flags,
#            the options as README's table says, and every protection of
#            vecsum's own where the compiler has it;
#   flags    those spellings in CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS,
#            and VECSUM_WERROR=ON: -Werror, and no protection of vecsum's;
#   config   those spellings in the flags of Release, which is the build type:
#            no protection of vecsum's either.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -DPROCESSOR=... -P options.cmake

cmake_minimum_required(VERSION 3.25)
foreach(variable CXXFLAGS CPPFLAGS LDFLAGS CMAKE_BUILD_TYPE CMAKE_GENERATOR)
    unset(ENV{${variable}})
endforeach()

# "PROTECTION|WHAT VECSUM ADDS TO THE COMPILE LINE|TO THE LINK LINE|THE USER'S
# SPELLING|cxx OR link", as HACKING's table has them; the linker's words
# spelt one way, as below.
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
    list(GET protection 0 what)
    list(GET protection 1 compile)
    list(GET protection 2 linked)
    list(GET protection 3 spelling)
    list(GET protection 4 kind)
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
set(flags -DCMAKE_CXX_FLAGS=${cxx} -DCMAKE_EXE_LINKER_FLAGS=${link} -DVECSUM_WERROR=ON)
set(config -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=${cxx} -DCMAKE_EXE_LINKER_FLAGS_RELEASE=${link})
set(failures "")
foreach(build default flags config)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/${build} -G "Unix Makefiles"
        -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF ${${build}} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(STRINGS ${work}/${build}/CMakeFiles/vecsum.dir/flags.make compile REGEX "^CXX_(DEFINES|FLAGS) = ")
    file(READ ${work}/${build}/CMakeFiles/vecsum.dir/link.txt line)
    string(REGEX REPLACE "(^|;)CXX_[A-Z]+ = " " " line "${line} ${compile}")
    string(REGEX REPLACE "-Wl,|-Xlinker" " " words " ${line} ")
    string(REGEX REPLACE "[ \t\n,]+" " " words "${words}")
    string(REGEX REPLACE " -z ([^ ]+)" " -z\\1" words "${words}")
    separate_arguments(words UNIX_COMMAND "${words}")
    file(STRINGS ${work}/${build}/CMakeCache.txt cache REGEX "^(CMAKE_BUILD_TYPE|VECSUM_[A-Z]+|CMAKE_CXX_FLAGS_RELEASE):")
    foreach(word IN LISTS added)
        if(build STREQUAL "default" AND NOT word IN_LIST words)
            string(APPEND failures "  ${build}: vecsum adds no ${word}, where your flags say nothing of it\n")
        elseif(NOT build STREQUAL "default" AND word IN_LIST words)
            string(APPEND failures "  ${build}: vecsum adds ${word}, where your flags chose\n")
        endif()
    endforeach()
    if(build STREQUAL "flags" AND NOT "-Werror" IN_LIST words OR NOT build STREQUAL "flags" AND "-Werror" IN_LIST words)
        string(APPEND failures "  ${build}: -Werror is not there where VECSUM_WERROR is ON alone\n")
    endif()
    if(build STREQUAL "default")
        file(READ ${SOURCE}/README.md readme)
        foreach(option VECSUM_LIBC VECSUM_WERROR)
            string(REGEX MATCH "\n\\| `${option}` \\| `([^`]*)` \\|" _ "${readme}")
            set(default "${CMAKE_MATCH_1}")
            string(REGEX MATCH "(^|;)${option}:[A-Z]+=([^;]*)" _ "${cache}")
            if(NOT CMAKE_MATCH_2 STREQUAL default)
                string(APPEND failures "  ${build}: ${option} is ${CMAKE_MATCH_2}, not README's default ${default}\n")
            endif()
        endforeach()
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
