# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Reads the built executable, main.cpp's object and, for musl, the link map,
# and checks each protection that vecsum claims, but those that the user's
# own flags (FLAGS, a file) say anything of: theirs win. What is expected
# follows from the compiler, the target and the C library, never from what
# CMakeLists.txt decided, so that a wrong decision fails here.
#
# cmake -DREADELF=... -DEXE=... -DOBJECT=... -DMAP=... -DFLAGS=... -DCONFIG=...
#       -DCOMPILER=GNU|Clang -DPROCESSOR=... -DLIBC=system|musl -P protections.cmake

cmake_minimum_required(VERSION 3.25)
# The user's words, the linker's spelt one way: -Wl,-z,now, -Wl,-znow and
# -Xlinker -z -Xlinker now are all -znow.
file(READ ${FLAGS} flags)
string(REGEX REPLACE "-Wl,|-Xlinker" " " flags " ${flags} ")
string(REGEX REPLACE "[ \t\n,]+" " " flags "${flags}")
string(REGEX REPLACE " -z ([^ ]+)" " -z\\1" flags "${flags}")

execute_process(COMMAND ${READELF} --wide --file-header --program-headers --dynamic ${EXE}
    OUTPUT_VARIABLE executable COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} --wide --symbols --notes ${OBJECT} OUTPUT_VARIABLE object COMMAND_ERROR_IS_FATAL ANY)

set(failures "")
# expect(WHAT CHOSEN TEXT REGEX [ABSENT]): REGEX is in TEXT (with ABSENT:
# is not), unless the user's flags have a word that CHOSEN matches.
function(expect what chosen text regex)
    if(chosen AND flags MATCHES " (${chosen}) ")
        message(STATUS "not checked: ${what}, which your ${CMAKE_MATCH_1} chose")
        return()
    endif()
    string(REGEX MATCH "${regex}" found "${text}")
    if((found AND NOT ARGN) OR (NOT found AND ARGN))
        message(STATUS "ok: ${what}")
    else()
        set(failures "${failures}  ${what}\n" PARENT_SCOPE)
    endif()
endfunction()

set(pie "-f(no-)?(pie|PIE)|-(no-)?pie|-static(-pie)?")
expect("position-independent (ELF type DYN)" "${pie}" "${executable}" "Type: +DYN ")
if(LIBC STREQUAL "musl")
    expect("static: no program interpreter, no shared library" "${pie}" "${executable}" "INTERP|\\(NEEDED\\)" ABSENT)
    # Its start-up would leave the pages writable: no segment, no claim.
    expect("no RELRO segment, which musl's start-up would leave writable" "-z(no)?relro" "${executable}"
        "GNU_RELRO" ABSENT)
    # GNU ld's map names each archive that it was given, lld's each member
    # that it took.
    file(READ ${MAP} map)
    expect("no C++ library or unwinder built for the system C library linked in" "" "${map}"
        "/(libstdc\\+\\+|libgcc_eh)\\.a[\n(]" ABSENT)
    # The segments that README promises: none both writable and executable,
    # code on pages of its own, apart from the headers and read-only data,
    # and where lld links for the target, lld's three: R, R E, RW.
    expect("no segment both writable and executable" "" "${executable}" "LOAD[^\n]* RWE " ABSENT)
    expect("headers not executable" "" "${executable}" "LOAD +0x0+ [^\n]*E " ABSENT)
    string(REGEX MATCH "LOAD +(0x[0-9a-f]+) [^\n]* E +(0x[0-9a-f]+)\n +LOAD +(0x[0-9a-f]+) " code "${executable}")
    set(off "no code")
    if(code)
        math(EXPR off "${CMAKE_MATCH_1} % ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3} % ${CMAKE_MATCH_2}")
    endif()
    expect("code on pages of its own, apart from read-only data" "" "pages off by ${off}" "by 0$")
    find_program(lld ld.lld)
    set(lld_status 1)
    if(lld)
        execute_process(COMMAND ${lld} -r ${OBJECT} -o /dev/null RESULT_VARIABLE lld_status OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(lld_status STREQUAL "0")
        string(REGEX MATCHALL "LOAD [^\n]* (R  |R E|RW ) " loads "${executable}")
        list(TRANSFORM loads REPLACE ".* (...) $" "\\1")
        expect("three segments, as lld lays them out: R, R E, RW" "-fuse-ld=[^ ]+" "${loads}" "^R  ;R E;RW $")
    endif()
else()
    expect("dynamic: a program interpreter" "${pie}" "${executable}" "INTERP")
    expect("RELRO (a GNU_RELRO segment)" "-z(no)?relro" "${executable}" "GNU_RELRO")
endif()
expect("BIND_NOW" "-z(now|lazy)" "${executable}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW")
expect("a stack that is not executable" "-z(no)?execstack" "${executable}" "GNU_STACK[^\n]* RW  ")

# What the compiler did with main.cpp is read from its object: a static link
# brings the C library's own guarded and fortified functions along.
# Optimising Clang keeps main's arrays in registers and leaves no frame to
# guard; 32-bit x86 position-independent code calls __stack_chk_fail_local.
if(COMPILER STREQUAL "GNU" OR CONFIG STREQUAL "Debug")
    expect("the stack protector: main guards its frame" "-f(no-)?stack-protector(-[a-z]+)?" "${object}"
        " UND __stack_chk_fail(_local)?\n")
endif()
# musl has no _FORTIFY_SOURCE, Clang does not fortify printf, and vecsum asks
# for it in the optimised configurations.
if(LIBC STREQUAL "system" AND COMPILER STREQUAL "GNU" AND CONFIG MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    expect("_FORTIFY_SOURCE: main calls the fortified printf" "-[DU]_FORTIFY_SOURCE(=[0-9])?|-O0?" "${object}"
        " UND __printf_chk\n")
endif()
# The executable carries no such mark: the C library's start files carry
# none, and the linker marks only what every object is marked for.
if(PROCESSOR MATCHES "^(x86_64|i[3-6]86)$")
    expect("main.cpp compiled for IBT and SHSTK" "-f(no-)?cf-protection(=[a-z]+)?" "${object}"
        "x86 feature: IBT, SHSTK")
elseif(PROCESSOR STREQUAL "aarch64")
    expect("main.cpp compiled for BTI and PAC" "-mbranch-protection=[^ ]+" "${object}" "AArch64 feature: BTI, PAC")
endif()

if(failures)
    message(FATAL_ERROR "${EXE} lacks:\n${failures}")
endif()
