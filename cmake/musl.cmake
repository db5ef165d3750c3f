# VECSUM_LIBC=musl: vecsum alone is compiled against musl and linked as a
# static-pie; the harness and the rest stay on the build's own C library.
# Sets vecsum_libc_compile and vecsum_libc_link, the target's options.

if(NOT VECSUM_STATIC)
    message(FATAL_ERROR "vecsum: a musl build is static; VECSUM_LIBC=musl cannot take VECSUM_STATIC=OFF")
endif()

set(vecsum_musl_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
find_path(VECSUM_MUSL_INCLUDE_DIR stdio.h PATHS /usr/include/${vecsum_musl_triple} NO_DEFAULT_PATH)
find_file(VECSUM_MUSL_RCRT1 rcrt1.o PATHS /usr/lib/${vecsum_musl_triple} NO_DEFAULT_PATH)
if(NOT VECSUM_MUSL_INCLUDE_DIR OR NOT VECSUM_MUSL_RCRT1)
    message(FATAL_ERROR "vecsum: VECSUM_LIBC=musl needs musl for ${vecsum_musl_triple}: apt-get install musl-tools")
endif()
get_filename_component(VECSUM_MUSL_LIBRARY_DIR ${VECSUM_MUSL_RCRT1} DIRECTORY)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The specs replace the C library's headers, start files and search path.
    configure_file(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.specs.in musl-gcc.specs @ONLY)
    set(vecsum_libc_compile -specs=${PROJECT_BINARY_DIR}/musl-gcc.specs)
    set(vecsum_libc_link ${vecsum_libc_compile})
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The driver knows the target, but on Debian it still takes the glibc
    # headers and start files: musl's are named, and only the compiler's own
    # headers are kept. -B finds musl's start files, -L its libc.a.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
        OUTPUT_VARIABLE resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # Each -isystem joined to its folder: CMake would fold a repeated one.
    set(vecsum_libc_compile --target=${vecsum_musl_triple} -nostdinc
        -isystem${VECSUM_MUSL_INCLUDE_DIR} -isystem${resource_dir}/include)
    set(vecsum_libc_link --target=${vecsum_musl_triple} -nostdlib++
        -B${VECSUM_MUSL_LIBRARY_DIR}/ -L${VECSUM_MUSL_LIBRARY_DIR})
else()
    message(FATAL_ERROR "vecsum: VECSUM_LIBC=musl builds with GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()

# Fail here, in one line, rather than in the middle of the build.
# The definitions are the check's compile-only options.
set(CMAKE_REQUIRED_DEFINITIONS -fPIE ${vecsum_libc_compile})
set(CMAKE_REQUIRED_LINK_OPTIONS ${vecsum_libc_link} -static-pie)
check_cxx_source_compiles("#include <stdio.h>\nint main() { return puts(\"\"); }" VECSUM_HAVE_MUSL_STATIC_PIE)
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT VECSUM_HAVE_MUSL_STATIC_PIE)
    message(FATAL_ERROR "vecsum: ${CMAKE_CXX_COMPILER} cannot link a static-pie against the musl in ${VECSUM_MUSL_LIBRARY_DIR}")
endif()
