# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Installs the build twice, as is and stripped, each time into a staging
# folder of its own (DESTDIR) at the configured install paths, runs the
# installed executable, and checks each installed file and its mode.
#
# cmake -DBUILD=... -DCONFIG=... -DBINDIR=... -DMANDIR=... -DDOCDIR=...
#       -DMANUAL=... -DSOURCE=... -DREADELF=... -DEXPECTED_LINE=... [-DEMULATOR=...]
#       -P install.cmake
# BINDIR, MANDIR and DOCDIR are the absolute install folders (GNUInstallDirs'
# FULL_ forms); EMULATOR runs the installed executable where it cannot run
# itself.

cmake_minimum_required(VERSION 3.21...3.28)

file(READ ${EXPECTED_LINE} line)
execute_process(COMMAND mktemp -d ${BUILD}/install-test.XXXXXX
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(option "" --strip)
    if(option STREQUAL "--strip")
        set(stage ${work}/stripped)
    else()
        set(stage ${work}/plain)
    endif()
    set(ENV{DESTDIR} ${stage})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --config ${CONFIG} ${option}
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    set(exe ${stage}${BINDIR}/vecsum)
    set(page ${stage}${MANDIR}/man1/vecsum.1)

    execute_process(COMMAND ${EMULATOR} ${exe}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT out STREQUAL line OR NOT err STREQUAL "" OR NOT rc EQUAL 0)
        message(FATAL_ERROR "${exe}: status ${rc}, stdout [${out}], stderr [${err}]")
    endif()

    # Each installed file: its source, and the mode it must have.
    foreach(entry "${exe}||755" "${page}|${MANUAL}|644" "${stage}${DOCDIR}/README.md|${SOURCE}/README.md|644"
            "${stage}${DOCDIR}/LICENSE|${SOURCE}/LICENSE|644" "${stage}${DOCDIR}/NEWS|${SOURCE}/NEWS|644")
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 installed)
        list(GET entry 1 source)
        list(GET entry 2 mode)
        if(source)
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source} ${installed} RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "${installed} is missing or differs from its source")
            endif()
        endif()
        execute_process(COMMAND stat --format=%a ${installed}
            OUTPUT_VARIABLE installed_mode OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(NOT installed_mode STREQUAL mode)
            message(FATAL_ERROR "${installed} has mode ${installed_mode}, not ${mode}")
        endif()
    endforeach()

    execute_process(COMMAND ${READELF} --wide --section-headers ${exe}
        OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
    string(FIND "${sections}" ".symtab" symtab)
    if(option STREQUAL "--strip" AND NOT symtab EQUAL -1)
        message(FATAL_ERROR "--strip left a symbol table in ${exe}")
    endif()
    message(STATUS "ok: ${exe}, ${page} and ${stage}${DOCDIR}")
endforeach()
file(REMOVE_RECURSE ${work})
