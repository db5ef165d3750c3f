# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The protections, each where the toolchain has it and the user's own flags
# say nothing of it. Needs vecsum_check_program, vecsum_static_pie and
# VECSUM_LIBC from CMakeLists.txt. Sets:
#   vecsum_pie_compile, vecsum_pie_link   -fPIE, and -static-pie or -pie
#   vecsum_compile_hardening              the compiler's protections
#   vecsum_link_hardening                 the linker's -z protections
#   vecsum_fortify                        the _FORTIFY_SOURCE definition
# and the helper vecsum_unless_user_chose, for any option the user's flags
# may choose for.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# The user's own flags win over vecsum's: for each protection, vecsum adds
# its option only in the configurations whose user flags say nothing of it.
# The user's flags are CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, each with
# its _<CONFIG> form. tests/hardening.cmake reads them on its own, to know
# which protections the user turned off.

# vecsum_user_flags(VAR CONFIG): the user's flags for CONFIG ("" for none),
# one space between words and one around them all, and the linker's words
# spelt one way: -Wl,-z,now, -Wl,-znow and -Xlinker -z -Xlinker now are all
# -znow.
function(vecsum_user_flags var config)
    set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
    if(NOT config STREQUAL "")
        string(TOUPPER "${config}" config)
        string(APPEND flags " ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS_${config}}")
    endif()
    string(REGEX REPLACE "[ \t\n]+" " " flags " ${flags} ")
    string(REPLACE " -Xlinker " " -Wl," flags "${flags}")
    string(REPLACE "," " " flags "${flags}")
    string(REPLACE " -Wl " " " flags "${flags}")
    string(REPLACE " -Wl " " " flags "${flags}")
    string(REGEX REPLACE " -z ([^ ]+)" " -z\\1" flags "${flags}")
    set(${var} "${flags}" PARENT_SCOPE)
endfunction()

# vecsum_unless_user_chose(VAR PATTERN VALUE): VAR is VALUE in each
# configuration whose user flags PATTERN does not match, and empty in the
# others; with a multi-config generator, as a generator expression.
function(vecsum_unless_user_chose var pattern value)
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(NOT multi_config)
        vecsum_user_flags(flags "${CMAKE_BUILD_TYPE}")
        if(flags MATCHES "${pattern}")
            set(${var} "" PARENT_SCOPE)
        else()
            set(${var} "${value}" PARENT_SCOPE)
        endif()
        return()
    endif()
    set(chosen "")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
        vecsum_user_flags(flags "${config}")
        if(flags MATCHES "${pattern}")
            list(APPEND chosen "${config}")
        endif()
    endforeach()
    if(chosen)
        list(JOIN chosen "," chosen)
        set(${var} "$<$<NOT:$<CONFIG:${chosen}>>:${value}>" PARENT_SCOPE)
    else()
        set(${var} "${value}" PARENT_SCOPE)
    endif()
endfunction()

# PIE first: the user's -no-pie, -static or -fno-pie takes it out.
set(pie_pattern " -f(no-)?(pie|PIE) | -(no-)?pie | -static(-pie)? ")
vecsum_unless_user_chose(vecsum_pie_compile "${pie_pattern}" -fPIE)
if(vecsum_static_pie)
    vecsum_unless_user_chose(vecsum_pie_link "${pie_pattern}" -static-pie)
else()
    vecsum_unless_user_chose(vecsum_pie_link "${pie_pattern}" -pie)
endif()
if(NOT vecsum_pie_compile STREQUAL "-fPIE")
    message(STATUS "vecsum: your flags say how to link, so vecsum adds no -fPIE and no -static-pie or -pie where they do")
endif()

# Each protection with the pattern of the user's flags that choose for it.
# Control-flow protection is the target's own: Clang takes the other
# target's flag, and only warns that it has no use.
set(vecsum_compile_hardening "")
set(protections
    -fstack-protector-strong " -f(no-)?stack-protector(-[a-z]+)? "
    -fstack-clash-protection " -f(no-)?stack-clash-protection ")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND protections -fcf-protection " -f(no-)?cf-protection(=[a-z]+)? ")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND protections -mbranch-protection=standard " -mbranch-protection=[^ ]+ ")
endif()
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
    set(relro_keyword norelro)
else()
    set(relro_keyword relro)
endif()
set(vecsum_link_hardening "")
set(protections ${relro_keyword} " -z(no)?relro " now " -z(now|lazy) " noexecstack " -z(no)?execstack ")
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
function(vecsum_check_compiler_default_fortify)
    set(CMAKE_CXX_FLAGS "")
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("#ifndef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}"
        VECSUM_COMPILER_FORTIFIES)
endfunction()
vecsum_check_compiler_default_fortify()
set(vecsum_fortify "")
if(VECSUM_LIBC STREQUAL "system" AND NOT VECSUM_COMPILER_FORTIFIES)
    vecsum_unless_user_chose(vecsum_fortify "_FORTIFY_SOURCE"
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
