# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# VECSUM_LIBC=musl: vecsum alone is a static-pie against musl, as its
# target's row of packaging/targets.tsv says (else musl is looked for where
# most are); the tests' helpers keep the build's own C library.
include(${CMAKE_CURRENT_LIST_DIR}/manifest.cmake)
vecsum_manifest(targets)
# The target's row is the compiler's: its multiarch triple names musl's with
# "musl" for "gnu" (arm-linux-gnueabihf, arm-linux-musleabihf). Not the
# processor, which two architectures can share (armel and armhf: armv7l).
string(REPLACE "-gnu" "-musl" triple "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT triple)
    set(triple ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
endif()
foreach(column debian musl)
    set(once ${targets_${column}})
    list(REMOVE_DUPLICATES once)
    if(NOT once STREQUAL targets_${column})
        message(FATAL_ERROR "vecsum: packaging/targets.tsv has two rows of one ${column}: ${targets_${column}}")
    endif()
endforeach()
list(FIND targets_musl "${triple}" row)
if(row GREATER -1)
    foreach(column IN LISTS targets_columns)
        list(GET targets_${column} ${row} cell)
        string(REGEX REPLACE "^-$" "" cell "${cell}")
        separate_arguments(row_${column} UNIX_COMMAND "${cell}")
    endforeach()
endif()

find_path(VECSUM_MUSL_INCLUDE_DIR stdio.h PATHS /usr/include/${triple} NO_DEFAULT_PATH)
find_path(VECSUM_MUSL_LIBRARY_DIR rcrt1.o PATHS /usr/lib/${triple} NO_DEFAULT_PATH)
if(NOT VECSUM_MUSL_INCLUDE_DIR OR NOT VECSUM_MUSL_LIBRARY_DIR)
    message(FATAL_ERROR "vecsum: no musl for ${triple}; on Debian: musl-tools, or musl-dev:ARCH for a cross build")
endif()

# Both drivers would take the system C library's headers and start files,
# Clang's even for the musl target: -nostdinc keeps only the compiler's own
# headers beside musl's, and at link time -B finds musl's start files
# (rcrt1.o) and -L its libc.a. -nodefaultlibs leaves out the C++ library and
# the unwinder, which are built for the system C library, and the libraries
# are named after the objects: musl's libc and the compiler's own runtime.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(clang_target --target=${triple})
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "vecsum: VECSUM_LIBC=musl builds with GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# Each -isystem joined to its folder: CMake would fold a repeated one. A
# static-pie, whatever VECSUM_HARDENING says, with no RELRO segment: musl's
# static start-up never makes those pages read-only.
set(vecsum_libc_compile ${clang_target} -nostdinc -fPIE
    -isystem${VECSUM_MUSL_INCLUDE_DIR} -isystem${compiler_include} ${row_compile})
set(vecsum_libc_link ${clang_target} -static-pie -nodefaultlibs -B${VECSUM_MUSL_LIBRARY_DIR}/
    -L${VECSUM_MUSL_LIBRARY_DIR} LINKER:-z,norelro ${row_link})
set(vecsum_libc_libraries c gcc ${row_libraries})
# lld lays code apart in three segments, R (headers and read-only data), R E
# and RW, where GNU ld takes four, each a mapping at start-up; it links
# nothing in. A cross GCC looks for ld.lld by its target's name on the PATH,
# or where -B says. A linker that your CMAKE_EXE_LINKER_FLAGS choose wins.
find_program(VECSUM_LLD ld.lld)
if(VECSUM_LLD AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=")
    file(REAL_PATH ${VECSUM_LLD} lld)
    get_filename_component(lld ${lld} DIRECTORY)
    set(lld -fuse-ld=lld -B${lld}/)
    vecsum_check_program(VECSUM_MUSL_LINKS_WITH_LLD ${lld} LINKER:-z,separate-code)
    if(NOT VECSUM_MUSL_LINKS_WITH_LLD)
        set(lld "")
    endif()
endif()
if(NOT lld)
    message(STATUS "vecsum: musl linked by the system's linker or yours, not lld (Debian: lld): in more segments")
endif()
list(APPEND vecsum_libc_link ${lld} LINKER:-z,separate-code)
# The link map shows what was linked: the protections test and the
# release's Static-Built-Using and its check read it, as vecsum-*.map.
set(vecsum_map ${PROJECT_BINARY_DIR}/vecsum-$<CONFIG>.map)
set(vecsum_link_map LINKER:-Map=${vecsum_map})

# Fail here, in one line, rather than in the middle of the build.
vecsum_check_program(VECSUM_HAVE_MUSL_STATIC_PIE)
if(NOT VECSUM_HAVE_MUSL_STATIC_PIE)
    message(FATAL_ERROR "vecsum: ${CMAKE_CXX_COMPILER} cannot link a static-pie against the musl in ${VECSUM_MUSL_LIBRARY_DIR}")
endif()

# A static vecsum, and the static harness, run under the target's emulator
# with nothing of the target's system.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR AND row_emulator)
    find_program(VECSUM_EMULATOR ${row_emulator})
    if(VECSUM_EMULATOR)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${VECSUM_EMULATOR})
    endif()
endif()
