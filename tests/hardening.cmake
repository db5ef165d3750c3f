# Reads the built executable with readelf and checks the protections a
# distribution build has and, for a static-pie, that nothing is loaded at
# start-up.
#
# cmake -DREADELF=... -DEXE=... -DSTATIC=ON|OFF -P hardening.cmake

foreach(part file-header program-headers dynamic symbols)
    execute_process(COMMAND ${READELF} --wide --${part} ${EXE}
        OUTPUT_VARIABLE ${part} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf --${part} ${EXE} failed")
    endif()
endforeach()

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

expect("position-independent (ELF type DYN)" "${file-header}" "Type:[ ]+DYN ")
expect("a GNU_RELRO segment" "${program-headers}" "GNU_RELRO")
expect("BIND_NOW" "${dynamic}" "\\(FLAGS\\)[^\n]*BIND_NOW|\\(FLAGS_1\\)[^\n]*NOW")
expect("a stack segment that is not executable" "${program-headers}" "GNU_STACK[^\n]* RW  ")

if(STATIC)
    # Linked statically, the C library's own guarded functions come along. In
    # a dynamic link only an object with a guarded frame needs the symbol,
    # and whether main has one is the compiler's choice.
    expect("the stack protector present" "${symbols}" " __stack_chk_fail\n")
    expect("no program interpreter" "${program-headers}" "INTERP" ABSENT)
    expect("no shared library needed" "${dynamic}" "\\(NEEDED\\)" ABSENT)
endif()

if(failures)
    message(FATAL_ERROR "${EXE} lacks:\n${failures}")
endif()
