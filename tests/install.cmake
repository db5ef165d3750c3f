# Installs the build into two temporary prefixes, as is and stripped, and
# runs each installed executable.
#
# cmake -DBUILD=... -DWORK=... -DMANUAL=... -DREADELF=... -P install.cmake

set(line "6, 8, 10, 12, \n")
file(REMOVE_RECURSE ${WORK})
foreach(option "" --strip)
    if(option STREQUAL "--strip")
        set(prefix ${WORK}/stripped)
    else()
        set(prefix ${WORK}/plain)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} ${option}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

    execute_process(COMMAND ${prefix}/bin/vecsum
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT out STREQUAL line OR NOT err STREQUAL "" OR NOT rc EQUAL 0)
        message(FATAL_ERROR "${prefix}/bin/vecsum: status ${rc}, stdout [${out}], stderr [${err}]")
    endif()

    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
        ${MANUAL} ${prefix}/share/man/man1/vecsum.1 RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${prefix}/share/man/man1/vecsum.1 is missing or differs")
    endif()

    execute_process(COMMAND ${READELF} --wide --section-headers ${prefix}/bin/vecsum
        OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
    string(FIND "${sections}" ".symtab" symtab)
    if(option STREQUAL "--strip" AND NOT symtab EQUAL -1)
        message(FATAL_ERROR "--strip left a symbol table in ${prefix}/bin/vecsum")
    endif()
    message(STATUS "ok: ${prefix}/bin/vecsum and its manual page")
endforeach()
file(REMOVE_RECURSE ${WORK})
