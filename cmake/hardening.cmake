# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The protections, each where the toolchain has it and the user's own flags
# say nothing of it. Sets vecsum_compile_hardening, vecsum_link_hardening and
# vecsum_fortify, and defines vecsum_unless_user_chose.

include(CheckCXXCompilerFlag)

# The user's flags are CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, each with
# its _<CONFIG> form; tests/protections.cmake reads them on its own.
# vecsum_user_flags(VAR CONFIG): those of CONFIG ("" for none), with a space
# around every word, and the linker's words spelt one way: -Wl,-z,now,
# -Wl,-znow and -Xlinker -z -Xlinker now are all -znow.
function(vecsum_user_flags var config)
    string(TOUPPER "${config}" config)
    set(flags " ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS} ")
    if(config)
        string(APPEND flags "${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS_${config}} ")
    endif()
    string(REGEX REPLACE "[ \t\n]+" "  " flags "${flags}")
    string(REGEX REPLACE " -Xlinker  " " -Wl," flags "${flags}")
    string(REGEX REPLACE " -Wl,([^ ]*)" " \\1" flags "${flags}")
    string(REPLACE "," "  " flags "${flags}")
    string(REGEX REPLACE " -z  ([^ ]+)" " -z\\1" flags "${flags}")
    set(${var} "${flags}" PARENT_SCOPE)
endfunction()

# vecsum_unless_user_chose(VAR PATTERN VALUE): VALUE in every configuration
# whose user flags PATTERN does not match.
function(vecsum_unless_user_chose var pattern value)
    vecsum_user_flags(flags "")
    if(flags MATCHES "${pattern}")
        set(${var} "" PARENT_SCOPE)
        return()
    endif()
    set(chosen "")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
        vecsum_user_flags(flags "${config}")
        if(flags MATCHES "${pattern}")
            list(APPEND chosen "${config}")
        endif()
    endforeach()
    if(chosen)
        list(JOIN chosen "," chosen)
        set(value "$<$<NOT:$<CONFIG:${chosen}>>:${value}>")
    endif()
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

# Each protection with the pattern of the user's words that choose for it.
# Control-flow protection is the target's own: Clang takes another target's
# flag, and only warns that it has no use.
set(pie_pattern " -f(no-)?(pie|PIE) | -(no-)?pie | -static(-pie)? ")
set(protections
    -fPIE "${pie_pattern}"
    -fstack-protector-strong " -f(no-)?stack-protector(-[a-z]+)? "
    -fstack-clash-protection " -f(no-)?stack-clash-protection ")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND protections -fcf-protection " -f(no-)?cf-protection(=[a-z]+)? ")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND protections -mbranch-protection=standard " -mbranch-protection=[^ ]+ ")
endif()
set(vecsum_compile_hardening "")
while(protections)
    list(POP_FRONT protections flag pattern)
    string(MAKE_C_IDENTIFIER "VECSUM_HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
        vecsum_unless_user_chose(added "${pattern}" ${flag})
        list(APPEND vecsum_compile_hardening "${added}")
    endif()
endwhile()

# musl's static start-up never makes the RELRO pages read-only, so a musl
# vecsum has none rather than a segment that claims what does not hold.
if(VECSUM_LIBC STREQUAL "musl")
    set(pie_link -static-pie)
    set(relro norelro)
else()
    set(pie_link -pie)
    set(relro relro)
endif()
vecsum_unless_user_chose(vecsum_link_hardening "${pie_pattern}" ${pie_link})
set(protections ${relro} " -z(no)?relro " now " -z(now|lazy) " noexecstack " -z(no)?execstack ")
while(protections)
    list(POP_FRONT protections keyword pattern)
    string(MAKE_C_IDENTIFIER "VECSUM_HAVE_Z_${keyword}" have)
    # ld warns of a -z keyword that it does not know, and links all the same.
    vecsum_check_program(${have} LINKS LINKER:-z,${keyword})
    if(${have})
        vecsum_unless_user_chose(added "${pattern}" LINKER:-z,${keyword})
        list(APPEND vecsum_link_hardening "${added}")
    endif()
endwhile()

# _FORTIFY_SOURCE=2 in optimised builds, unless the compiler already sets a
# level of its own, or the user's flags choose one. musl has none.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("#ifndef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}" VECSUM_COMPILER_FORTIFIES)
unset(CMAKE_REQUIRED_FLAGS)
set(vecsum_fortify "")
if(VECSUM_LIBC STREQUAL "system" AND NOT VECSUM_COMPILER_FORTIFIES)
    vecsum_unless_user_chose(vecsum_fortify "_FORTIFY_SOURCE"
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
