# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# VECSUM_LIBC=musl: vecsum alone is compiled against musl and linked as a
# static-pie; the harness and the rest stay on the build's own C library.
# Sets vecsum_libc_compile, vecsum_libc_link and vecsum_libc_libraries, the
# target's options, vecsum_link_map and its vecsum_link_map_file, and
# vecsum_static_pie.

# Where Debian puts musl, and how the target links it, from cmake/targets.tsv;
# a processor that the table lacks is looked for where most are.
include(${PROJECT_SOURCE_DIR}/cmake/targets.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vecsum_targets_file})
vecsum_target(processor "${CMAKE_SYSTEM_PROCESSOR}" vecsum_musl)
if(NOT vecsum_musl_name)
    set(vecsum_musl_musl /usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
endif()
get_filename_component(vecsum_musl_triple ${vecsum_musl_musl} NAME)
find_path(VECSUM_MUSL_INCLUDE_DIR stdio.h PATHS /usr/include/${vecsum_musl_triple} NO_DEFAULT_PATH)
find_file(VECSUM_MUSL_RCRT1 rcrt1.o PATHS ${vecsum_musl_musl} NO_DEFAULT_PATH)
if(NOT VECSUM_MUSL_INCLUDE_DIR OR NOT VECSUM_MUSL_RCRT1)
    message(FATAL_ERROR "vecsum: no musl for ${vecsum_musl_triple}; on Debian: musl-tools, or musl-dev:ARCH for a cross build")
endif()
get_filename_component(VECSUM_MUSL_LIBRARY_DIR ${VECSUM_MUSL_RCRT1} DIRECTORY)

# Both drivers would take the system C library's headers and start files,
# Clang's even for the musl target: -nostdinc keeps only the compiler's own
# headers beside musl's, and at link time -B finds musl's start files
# (rcrt1.o) and -L its libc.a. -nodefaultlibs leaves out the C++ library and
# the unwinder, which are built for the system C library, and the libraries
# are named after the objects: musl's libc and the compiler's own runtime.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
        OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(musl_target "")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
        OUTPUT_VARIABLE resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(compiler_include ${resource_dir}/include)
    set(musl_target --target=${vecsum_musl_triple})
else()
    message(FATAL_ERROR "vecsum: VECSUM_LIBC=musl builds with GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()
# Each -isystem joined to its folder: CMake would fold a repeated one.
set(vecsum_libc_compile ${musl_target} -nostdinc
    -isystem${VECSUM_MUSL_INCLUDE_DIR} -isystem${compiler_include} ${vecsum_musl_compile})
set(vecsum_libc_link ${musl_target} -nodefaultlibs -B${VECSUM_MUSL_LIBRARY_DIR}/ -L${VECSUM_MUSL_LIBRARY_DIR}
    ${vecsum_musl_link})
set(vecsum_libc_libraries c gcc ${vecsum_musl_libraries})
# The link map shows what was linked: tests/hardening.cmake reads it.
set(vecsum_link_map_file ${PROJECT_BINARY_DIR}/vecsum-$<CONFIG>.map)
set(vecsum_link_map LINKER:-Map=${vecsum_link_map_file})
set(vecsum_static_pie ON)

# Fail here, in one line, rather than in the middle of the build.
vecsum_check_program(VECSUM_HAVE_MUSL_STATIC_PIE LINKS)
if(NOT VECSUM_HAVE_MUSL_STATIC_PIE)
    message(FATAL_ERROR "vecsum: ${CMAKE_CXX_COMPILER} cannot link a static-pie against the musl in ${VECSUM_MUSL_LIBRARY_DIR}")
endif()
