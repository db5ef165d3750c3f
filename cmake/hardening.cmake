# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The protections that vecsum adds, each where the toolchain has it, unless
# VECSUM_HARDENING is OFF: then your own flags, or a packager's, decide them
# all. Sets vecsum_compile_hardening, vecsum_link_hardening and
# vecsum_fortify.

option(VECSUM_HARDENING "add vecsum's protections; OFF: your own flags decide" ON)
set(vecsum_compile_hardening "")
set(vecsum_link_hardening "")
set(vecsum_fortify "")
if(NOT VECSUM_HARDENING)
    return()
endif()

# Control-flow protection is the target's own, as the compiler's macros say:
# the kernel's name is another under linux32. Clang takes another target's
# flag, and only warns that it has no use.
include(CheckCXXCompilerFlag)
set(CMAKE_REQUIRED_DEFINITIONS ${vecsum_libc_compile})
check_cxx_source_compiles("#if !defined __x86_64__ && !defined __i386__\n#error\n#endif\nint main() {}" VECSUM_FOR_X86)
check_cxx_source_compiles("#ifndef __aarch64__\n#error\n#endif\nint main() {}" VECSUM_FOR_AARCH64)
set(flags -fstack-protector-strong -fstack-clash-protection)
if(VECSUM_FOR_X86)
    list(APPEND flags -fcf-protection)
elseif(VECSUM_FOR_AARCH64)
    list(APPEND flags -mbranch-protection=standard)
endif()
# A static-pie is musl's form, whatever the switch.
set(keywords now noexecstack)
if(VECSUM_LIBC STREQUAL "system")
    list(PREPEND flags -fPIE)
    list(APPEND vecsum_link_hardening -pie)
    list(APPEND keywords relro)
endif()
foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "VECSUM_HAVE${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
        list(APPEND vecsum_compile_hardening ${flag})
    endif()
endforeach()
foreach(keyword IN LISTS keywords)
    string(MAKE_C_IDENTIFIER "VECSUM_HAVE_Z_${keyword}" have)
    # ld warns of a -z keyword that it does not know, and links all the same.
    vecsum_check_program(${have} LINKER:-z,${keyword})
    if(${have})
        list(APPEND vecsum_link_hardening LINKER:-z,${keyword})
    endif()
endforeach()

# _FORTIFY_SOURCE=2 in optimised builds, unless the compiler already sets a
# level of its own. musl has none.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("#ifndef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}" VECSUM_COMPILER_FORTIFIES)
unset(CMAKE_REQUIRED_FLAGS)
if(VECSUM_LIBC STREQUAL "system" AND NOT VECSUM_COMPILER_FORTIFIES)
    set(vecsum_fortify $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
