# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The form that the C library gives vecsum and, with HARDENING, each
# protection that vecsum adds, read in the executable, main.cpp's object and
# musl's link map, expected from the compiler, the object's machine, the
# configuration and the C library, never from what the build decided.

cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} -W --file-header --program-headers --dynamic ${EXE} OUTPUT_VARIABLE exe
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -W --file-header --symbols --notes ${OBJECT} OUTPUT_VARIABLE object
    COMMAND_ERROR_IS_FATAL ANY)
# expect(WHAT TEXT REGEX [ABSENT]): REGEX is in TEXT (with ABSENT: is not).
function(expect what text regex)
    string(REGEX MATCH "${regex}" found "${text}")
    if((NOT found AND NOT ARGN) OR (found AND ARGN))
        message(FATAL_ERROR "${EXE} lacks: ${what}")
    endif()
endfunction()

if(LIBC STREQUAL "musl")
    expect("a static-pie: of ELF type DYN" "${exe}" "Type: +DYN ")
    expect("a static-pie: no program interpreter, no shared library" "${exe}" "INTERP|\\(NEEDED\\)" ABSENT)
    expect("no RELRO segment, which musl's start-up would leave writable" "${exe}" "GNU_RELRO" ABSENT)
    # GNU ld's map names each archive that it was given, lld's each member
    # that it took.
    file(READ ${MAP} map)
    expect("no C++ library or unwinder of the system C library's" "${map}" "/(libstdc\\+\\+|libgcc_eh)\\.a[\n(]" ABSENT)
    # README's segments, and lld's three where it links for the target and
    # your flags name no linker.
    expect("no segment both writable and executable" "${exe}" "LOAD[^\n]* RWE " ABSENT)
    expect("headers not executable" "${exe}" "LOAD +0x0+ [^\n]*E " ABSENT)
    set(off "no code")
    if(exe MATCHES "LOAD +(0x[0-9a-f]+) [^\n]* E +(0x[0-9a-f]+)\n +LOAD +(0x[0-9a-f]+) ")
        math(EXPR off "${CMAKE_MATCH_1} % ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3} % ${CMAKE_MATCH_2}")
    endif()
    expect("code on pages of its own" "pages off by ${off}" "by 0$")
    find_program(lld ld.lld)
    if(lld AND NOT LINKER_FLAGS MATCHES "-fuse-ld=")
        execute_process(COMMAND ${lld} -r ${OBJECT} -o /dev/null RESULT_VARIABLE lld_links OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(lld_links STREQUAL "0")
        string(REGEX MATCHALL "LOAD [^\n]* (R  |R E|RW ) " loads "${exe}")
        expect("three segments, as lld lays them out: R, R E, RW" "${loads}" "^[^;]* R   ;[^;]* R E ;[^;]* RW  $")
    endif()
else()
    expect("dynamic: a program interpreter" "${exe}" "INTERP")
endif()
if(HARDENING)
    expect("position-independent (ELF type DYN)" "${exe}" "Type: +DYN ")
    if(LIBC STREQUAL "system")
        expect("RELRO (a GNU_RELRO segment)" "${exe}" "GNU_RELRO")
    endif()
    expect("BIND_NOW" "${exe}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW")
    expect("a stack that is not executable" "${exe}" "GNU_STACK[^\n]* RW  ")
    # main.cpp's object tells, as a static link brings the C library's own
    # guarded and fortified functions, and its start files no feature mark.
    # Optimising Clang leaves main no frame to guard, nor fortifies printf;
    # musl has no _FORTIFY_SOURCE.
    if(COMPILER STREQUAL "GNU" OR CONFIG STREQUAL "Debug")
        expect("the stack protector: main guards its frame" "${object}" " UND __stack_chk_fail(_local)?\n")
    endif()
    if(LIBC STREQUAL "system" AND COMPILER STREQUAL "GNU" AND CONFIG MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
        expect("_FORTIFY_SOURCE: main calls the fortified printf" "${object}" " UND __printf_chk\n")
    endif()
    if(object MATCHES "Machine: +(Advanced Micro Devices X86-64|Intel 80386)")
        expect("main.cpp compiled for IBT and SHSTK" "${object}" "x86 feature: IBT, SHSTK")
    elseif(object MATCHES "Machine: +AArch64")
        expect("main.cpp compiled for BTI and PAC" "${object}" "AArch64 feature: BTI, PAC")
    endif()
endif()
