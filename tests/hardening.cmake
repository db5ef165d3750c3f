# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Reads the built executable, main.cpp's object and, for musl, the link map,
# and checks each protection that vecsum claims; where the user's own flags
# turn one off, it checks that it is off, for their flags win. What is
# expected follows from the compiler, the target, the C library and the
# user's flags, never from what CMakeLists.txt decided, so that a wrong
# decision fails here. It says what it did not check, and why.
#
# cmake -DREADELF=... -DEXE=... -DOBJECT=... -DMAP=... -DBUILD_SETTINGS=...
#       -DCONFIG=... -DCOMPILER=GNU|Clang -DPROCESSOR=... -DLIBC=system|musl
#       -DSTATIC=ON|OFF -DCXX=... -DWORK=... -P hardening.cmake
# BUILD_SETTINGS, which tests/CMakeLists.txt writes, sets the user's flags.

cmake_minimum_required(VERSION 3.21...3.28)
include(${BUILD_SETTINGS})

function(readelf_of what file)
    execute_process(COMMAND ${READELF} --wide ${ARGN} ${file}
        OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf ${ARGN} ${file} failed")
    endif()
    set(${what} "${out}" PARENT_SCOPE)
endfunction()
readelf_of(header ${EXE} --file-header)
readelf_of(segments ${EXE} --program-headers)
readelf_of(dynamic ${EXE} --dynamic)
readelf_of(object_symbols ${OBJECT} --symbols)
readelf_of(object_notes ${OBJECT} --notes)

set(failures "")
# expect(WHAT TEXT REGEX [ABSENT]): REGEX is found in TEXT, or with ABSENT is not.
function(expect what text regex)
    string(REGEX MATCH "${regex}" match "${text}")
    if((match AND NOT ARGN) OR (NOT match AND ARGN))
        message(STATUS "ok: ${what}")
    else()
        message(STATUS "NOT: ${what}")
        set(failures "${failures}  ${what}\n" PARENT_SCOPE)
    endif()
endfunction()

# The user's words (tests/words.cmake). A protection's word is the last
# that names it.
set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
if(CONFIG)
    string(TOUPPER "${CONFIG}" config)
    string(APPEND flags " ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS_${config}}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/words.cmake)
words_of(words "${flags}")
# last_word(VAR REGEX): the last of the user's words that REGEX matches, or "".
function(last_word var regex)
    set(found "")
    foreach(word IN LISTS words)
        if(word MATCHES "${regex}")
            set(found "${word}")
        endif()
    endforeach()
    set(${var} "${found}" PARENT_SCOPE)
endfunction()
# expect_off(WHAT WORD TEXT REGEX): what the user's WORD turned off is off: REGEX is not in TEXT.
function(expect_off what word text regex)
    expect("${what} off, as your ${word} says" "${text}" "${regex}" ABSENT)
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
# expect_protection(WHAT TEXT REGEX OFF WORD): REGEX is in TEXT, or, where the
# user's WORD matches OFF, is not.
function(expect_protection what text regex off_pattern word)
    if(word MATCHES "${off_pattern}")
        expect_off("${what}" "${word}" "${text}" "${regex}")
    else()
        expect("${what}" "${text}" "${regex}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

last_word(pie "^-f(no-)?(pie|PIE)$|^-(no-)?pie$|^-static(-pie)?$")
if(pie MATCHES "^-fno-")
    message(STATUS "not checked: position-independent, for what the link makes of your ${pie} is the compiler's choice")
else()
    expect_protection("position-independent (ELF type DYN)" "${header}" "Type:[ ]+DYN " "^(-no-pie|-static)$" "${pie}")
endif()
# Whether this toolchain links a static-pie at all.
set(static_pie_links OFF)
if(STATIC AND LIBC STREQUAL "system")
    include(${CMAKE_CURRENT_LIST_DIR}/static-pie.cmake)
    static_pie_links(static_pie_links ${CXX} ${WORK})
endif()
if(pie MATCHES "^-static(-pie)?$" OR (pie STREQUAL "" AND (LIBC STREQUAL "musl" OR static_pie_links)))
    expect("no program interpreter" "${segments}" "INTERP" ABSENT)
    expect("no shared library needed" "${dynamic}" "\\(NEEDED\\)" ABSENT)
elseif(LIBC STREQUAL "system")
    # Linked dynamically: VECSUM_STATIC is OFF, a static-pie cannot be
    # linked here, or your flags chose the link.
    expect("a program interpreter" "${segments}" "INTERP")
    expect("shared libraries needed" "${dynamic}" "\\(NEEDED\\)")
endif()

last_word(relro "^-z(no)?relro$")
if(LIBC STREQUAL "musl" AND relro STREQUAL "-zrelro")
    message(STATUS "not checked: RELRO, which your flags ask for and musl's start-up does not apply")
elseif(LIBC STREQUAL "musl")
    # Its start-up would leave the pages writable: no segment, no claim.
    expect("no GNU_RELRO segment, which musl's start-up would leave writable" "${segments}" "GNU_RELRO" ABSENT)
else()
    expect_protection("RELRO (a GNU_RELRO segment)" "${segments}" "GNU_RELRO" "^-znorelro$" "${relro}")
endif()

last_word(now "^-z(now|lazy)$")
expect_protection("BIND_NOW" "${dynamic}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW" "^-zlazy$" "${now}")

last_word(execstack "^-z(no)?execstack$")
expect_protection("the non-executable stack" "${segments}" "GNU_STACK[^\n]* RW  " "^-zexecstack$"
    "${execstack}")

# What the compiler did with main.cpp is read from its object: a static link
# brings the C library's own guarded and fortified functions along.
# 32-bit x86 position-independent code calls the hidden __stack_chk_fail_local.
last_word(stack_protector "^-f(no-)?stack-protector")
if(COMPILER STREQUAL "GNU" OR CONFIG STREQUAL "Debug" OR stack_protector STREQUAL "-fno-stack-protector")
    expect_protection("the stack protector (main guards its frame)" "${object_symbols}" " UND __stack_chk_fail(_local)?\n"
        "^-fno-stack-protector$" "${stack_protector}")
else()
    message(STATUS "not applicable: the stack protector, for optimising Clang keeps main's arrays in registers")
endif()

last_word(fortify "_FORTIFY_SOURCE")
last_word(optimisation "^-O")
if(LIBC STREQUAL "musl")
    message(STATUS "not applicable: _FORTIFY_SOURCE, which musl does not have")
elseif(NOT COMPILER STREQUAL "GNU")
    message(STATUS "not applicable: _FORTIFY_SOURCE, for Clang does not fortify printf")
elseif(fortify MATCHES "^-U|=0$" OR
        ((CONFIG MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" OR fortify) AND optimisation MATCHES "^-O[^0]"))
    expect_protection("_FORTIFY_SOURCE (main calls the fortified printf)" "${object_symbols}" " UND __printf_chk\n"
        "^-U|=0$" "${fortify}")
endif()

if(PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    last_word(cf "^-f(no-)?cf-protection")
    # The linked executable keeps no such mark: the C library's start files
    # carry none, and the linker marks only what every object is marked for.
    if(cf MATCHES "^-fno-|=none$")
        expect_off("IBT and SHSTK" "${cf}" "${object_notes}" "x86 feature:")
    elseif(cf MATCHES "=branch$")
        expect("main.cpp compiled for IBT" "${object_notes}" "x86 feature: IBT")
    elseif(cf MATCHES "=return$")
        expect("main.cpp compiled for SHSTK" "${object_notes}" "x86 feature: SHSTK")
    else()
        expect("main.cpp compiled for IBT and SHSTK" "${object_notes}" "x86 feature: IBT, SHSTK")
    endif()
endif()

if(PROCESSOR MATCHES "^(aarch64|arm64)$")
    last_word(branch "^-mbranch-protection=")
    readelf_of(notes ${EXE} --notes)
    if(branch MATCHES "=none$")
        expect_off("BTI and PAC" "${branch}" "${object_notes}" "AArch64 feature:")
    else()
        expect("main.cpp compiled for BTI and PAC" "${object_notes}" "AArch64 feature: BTI, PAC")
        # Claimed for the executable only where the C library's start files
        # are marked too, for the linker marks only what every object is.
        if(notes MATCHES "AArch64 feature: BTI, PAC")
            message(STATUS "ok: the executable is marked for BTI and PAC")
        else()
            message(STATUS "not claimed: BTI and PAC for the executable, whose start files carry no mark")
        endif()
    endif()
endif()

if(LIBC STREQUAL "musl")
    file(READ ${MAP} map)
    expect("no C++ library or unwinder built for the system C library linked in" "${map}"
        "\nLOAD [^\n]*(libstdc\\+\\+|libgcc_eh)" ABSENT)
endif()

if(failures)
    message(FATAL_ERROR "${EXE} lacks:\n${failures}")
endif()
