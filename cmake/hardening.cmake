# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The protections that vecsum adds, each where the toolchain has it.

option(VECSUM_HARDENING "add vecsum's protections; OFF: your own flags decide" ON)
if(NOT VECSUM_HARDENING)
    return()
endif()

# Every Linux linker knows these -z keywords. musl's static-pie is one
# whatever the switch, and has no RELRO. _FORTIFY_SOURCE=2 in optimised
# builds, unless the compiler or your flags set a level; musl has none.
set(flags -fstack-protector-strong -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
set(vecsum_link_hardening LINKER:-z,now LINKER:-z,noexecstack)
if(VECSUM_LIBC STREQUAL "system")
    list(PREPEND flags -fPIE)
    list(APPEND vecsum_link_hardening -pie LINKER:-z,relro)
    set(CMAKE_REQUIRED_DEFINITIONS -O2)
    check_cxx_source_compiles("#ifndef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}" VECSUM_COMPILER_FORTIFIES)
    if(NOT VECSUM_COMPILER_FORTIFIES)
        set(vecsum_fortify $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
endif()
# Each compiler flag where the compiler takes it for its target without a
# word: control-flow protection is the target's own, and Clang only warns of
# another's.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "VECSUM_HAVE${flag}" have)
    set(CMAKE_REQUIRED_DEFINITIONS ${vecsum_libc_compile} ${flag})
    check_cxx_source_compiles("int main() {}" ${have} FAIL_REGEX "unused|not supported|ignor|unrecogni")
    if(${have})
        list(APPEND vecsum_compile_hardening ${flag})
    endif()
endforeach()
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
