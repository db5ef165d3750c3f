# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Reads the built executable, main.cpp's object and, for musl, the link map:
# the form that the C library gives vecsum and, with HARDENING, each
# protection that vecsum adds. What is expected follows from the compiler,
# the object's machine, the configuration and the C library, never from what
# the build decided, so that a wrong decision fails here.
#
# cmake -DREADELF=... -DEXE=... -DOBJECT=... -DMAP=... -DCONFIG=...
#       -DCOMPILER=GNU|Clang -DLIBC=system|musl -DHARDENING=ON|OFF -P protections.cmake

cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} --wide --file-header --program-headers --dynamic ${EXE}
    OUTPUT_VARIABLE executable COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} --wide --file-header --symbols --notes ${OBJECT}
    OUTPUT_VARIABLE object COMMAND_ERROR_IS_FATAL ANY)

set(failures "")
# expect(WHAT TEXT REGEX [ABSENT]): REGEX is in TEXT (with ABSENT: is not).
function(expect what text regex)
    string(REGEX MATCH "${regex}" found "${text}")
    if((found AND NOT ARGN) OR (NOT found AND ARGN))
        message(STATUS "ok: ${what}")
    else()
        set(failures "${failures}  ${what}\n" PARENT_SCOPE)
    endif()
endfunction()

if(LIBC STREQUAL "musl" OR HARDENING)
    expect("position-independent (ELF type DYN)" "${executable}" "Type: +DYN ")
endif()
if(LIBC STREQUAL "musl")
    expect("static: no program interpreter, no shared library" "${executable}" "INTERP|\\(NEEDED\\)" ABSENT)
    expect("no RELRO segment, which musl's start-up would leave writable" "${executable}" "GNU_RELRO" ABSENT)
    file(READ ${MAP} map)
    expect("no C++ library or unwinder built for the system C library linked in" "${map}"
        "\nLOAD [^\n]*(libstdc\\+\\+|libgcc_eh)" ABSENT)
else()
    expect("dynamic: a program interpreter" "${executable}" "INTERP")
endif()
if(HARDENING)
    if(LIBC STREQUAL "system")
        expect("RELRO (a GNU_RELRO segment)" "${executable}" "GNU_RELRO")
    endif()
    expect("BIND_NOW" "${executable}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW")
    expect("a stack that is not executable" "${executable}" "GNU_STACK[^\n]* RW  ")
    # A static link brings the C library's own guarded and fortified
    # functions along, so main.cpp's are read from its object. Optimising
    # Clang keeps main's arrays in registers and leaves no frame to guard;
    # 32-bit x86 position-independent code calls __stack_chk_fail_local.
    if(COMPILER STREQUAL "GNU" OR CONFIG STREQUAL "Debug")
        expect("the stack protector: main guards its frame" "${object}" " UND __stack_chk_fail(_local)?\n")
    endif()
    # musl has no _FORTIFY_SOURCE, and Clang does not fortify printf.
    if(LIBC STREQUAL "system" AND COMPILER STREQUAL "GNU" AND CONFIG MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
        expect("_FORTIFY_SOURCE: main calls the fortified printf" "${object}" " UND __printf_chk\n")
    endif()
    # The executable carries no such mark: the C library's start files carry
    # none, and the linker marks only what every object is marked for.
    if(object MATCHES "Machine: +(Advanced Micro Devices X86-64|Intel 80386)")
        expect("main.cpp compiled for IBT and SHSTK" "${object}" "x86 feature: IBT, SHSTK")
    elseif(object MATCHES "Machine: +AArch64")
        expect("main.cpp compiled for BTI and PAC" "${object}" "AArch64 feature: BTI, PAC")
    endif()
endif()

if(failures)
    message(FATAL_ERROR "${EXE} lacks:\n${failures}")
endif()
