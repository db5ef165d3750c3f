# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Installs a build of the parent project into a staging prefix and checks
# every file that it holds: the parent's own README.md, as it is, and
# vecsum's files where README.md says they go, README.md, LICENSE and NEWS
# as they are in vecsum's sources.
#
# cmake -DBUILD=... [-DCONFIG=...] -DPARENT=... -DSOURCE=... -P installed.cmake
# BUILD is the parent's build folder, PARENT its sources, SOURCE vecsum's.

cmake_minimum_required(VERSION 3.21...3.28)

set(stage ${BUILD}/staged)
file(REMOVE_RECURSE ${stage})
set(config "")
if(CONFIG)
    set(config --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} ${config} --prefix ${stage}
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

# Each file the stage must hold, with its source where there is one to
# compare against.
set(expected
    "bin/vecsum|"
    "share/doc/parent/README.md|${PARENT}/README.md"
    "share/doc/vecsum/LICENSE|${SOURCE}/LICENSE"
    "share/doc/vecsum/NEWS|${SOURCE}/NEWS"
    "share/doc/vecsum/README.md|${SOURCE}/README.md"
    "share/man/man1/vecsum.1|")
set(names "")
set(failures "")
foreach(entry IN LISTS expected)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 source)
    list(APPEND names ${name})
    if(source)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source} ${stage}/${name} RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            string(APPEND failures "  ${name} is missing or is not ${source}\n")
        endif()
    endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${stage} ${stage}/*)
list(SORT installed)
if(NOT installed STREQUAL names)
    string(APPEND failures "  the stage holds [${installed}], not [${names}]\n")
endif()
if(failures)
    message(FATAL_ERROR "installing the parent project:\n${failures}")
endif()
message(STATUS "ok: ${stage} holds [${names}]")
