# Reads the built executable and the object of main.cpp with readelf, and
# checks the protections the executable has and, for a static-pie, that
# nothing is loaded at start-up.
#
# cmake -DREADELF=... -DEXE=... -DOBJECT=... -DOBJECT_CHECKS=... -DSTATIC=ON|OFF
#       -DLIBC=system|musl -P hardening.cmake
# OBJECT_CHECKS lists what to look for in the object: stack-protector,
# fortify, cf-protection.

cmake_minimum_required(VERSION 3.20...3.28)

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

expect("position-independent (ELF type DYN)" "${header}" "Type:[ ]+DYN ")
expect("a GNU_RELRO segment" "${segments}" "GNU_RELRO")
expect("BIND_NOW" "${dynamic}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW")
expect("a stack segment that is not executable" "${segments}" "GNU_STACK[^\n]* RW  ")
if(STATIC)
    expect("no program interpreter" "${segments}" "INTERP" ABSENT)
    expect("no shared library needed" "${dynamic}" "\\(NEEDED\\)" ABSENT)
endif()

if(stack-protector IN_LIST OBJECT_CHECKS)
    expect("main guards its stack frame" "${object_symbols}" " UND __stack_chk_fail\n")
endif()
if(fortify IN_LIST OBJECT_CHECKS)
    expect("main calls the fortified printf" "${object_symbols}" " UND __printf_chk\n")
elseif(LIBC STREQUAL "musl")
    message(STATUS "not applicable: _FORTIFY_SOURCE, which musl does not have")
endif()
if(cf-protection IN_LIST OBJECT_CHECKS)
    # The linked executable keeps no such mark: the C library's start files
    # carry none, and the linker marks only what every object is marked for.
    expect("main.cpp compiled for IBT and SHSTK" "${object_notes}" "x86 feature: IBT, SHSTK")
endif()

if(failures)
    message(FATAL_ERROR "${EXE} lacks:\n${failures}")
endif()
