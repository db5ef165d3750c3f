# Release artifacts, made from a build tree by cpack: a tarball and a .deb of
# the executable with its manual page and licence, the source tarball
# (cpack --config CPackSourceConfig.cmake), and a .sha256 beside each.
# cmake/cpack-options.cmake says, per generator, what each one holds.
#
# They are reproducible: every time in them is SOURCE_DATE_EPOCH, which is
# the environment's, else the last commit's when this tree is configured,
# else that of CMakeLists.txt, which a tree unpacked from the source tarball
# has from the tarball.

set(VECSUM_MAINTAINER "vecsum authors <vecsum@example.org>" CACHE STRING
    "the Maintainer field of the .deb: the packager's name and address")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(vecsum_epoch $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    set(rc 1)
    if(GIT_EXECUTABLE)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE rc
            OUTPUT_VARIABLE vecsum_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT rc EQUAL 0 OR vecsum_epoch STREQUAL "")
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt vecsum_epoch "%s" UTC)
    endif()
endif()

# The .deb's own files, which a plain install leaves out: the manual page
# compressed as Debian keeps it, the copyright file, the changelog and the
# lintian overrides.
find_program(VECSUM_GZIP gzip)
if(VECSUM_GZIP)
    set(deb ${PROJECT_BINARY_DIR}/deb)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    string(STRIP "${licence}" licence)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
    set(holder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REGEX REPLACE "\n" "\n " licence "${licence}")
    file(WRITE ${deb}/copyright
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: vecsum\n\n"
        "Files: *\n"
        "Copyright: ${holder}\n"
        "License: Expat\n"
        " ${licence}\n")

    set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${vecsum_epoch})
    string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    file(WRITE ${deb}/changelog
        "vecsum (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
        "  * Release ${PROJECT_VERSION}.\n\n"
        " -- ${VECSUM_MAINTAINER}  ${changelog_date}\n")

    configure_file(${PROJECT_BINARY_DIR}/vecsum.1 ${deb}/vecsum.1 COPYONLY)
    # -n: no name and no time in the gzip header; -k keeps what it packs.
    add_custom_command(OUTPUT ${deb}/vecsum.1.gz ${deb}/changelog.gz
        COMMAND ${VECSUM_GZIP} -9nkf ${deb}/vecsum.1 ${deb}/changelog
        DEPENDS ${deb}/vecsum.1 ${deb}/changelog)
    add_custom_target(vecsum_deb_files ALL DEPENDS ${deb}/vecsum.1.gz ${deb}/changelog.gz)

    install(FILES ${deb}/vecsum.1.gz DESTINATION share/man/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES ${deb}/copyright ${deb}/changelog.gz DESTINATION share/doc/vecsum
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION share/lintian/overrides
        RENAME vecsum COMPONENT debian EXCLUDE_FROM_ALL)
    set(CPACK_GENERATOR TGZ DEB)
else()
    message(STATUS "vecsum: no gzip, so no .deb")
    set(CPACK_GENERATOR TGZ)
endif()

if(VECSUM_LIBC STREQUAL "musl")
    set(target ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
elseif(CMAKE_LIBRARY_ARCHITECTURE)
    set(target ${CMAKE_LIBRARY_ARCHITECTURE})
else()
    set(target ${CMAKE_SYSTEM_PROCESSOR}-linux)
endif()

set(CPACK_PACKAGE_NAME vecsum)
set(CPACK_PACKAGE_VENDOR "the vecsum authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write the element-wise sum of two fixed vectors")
set(CPACK_PACKAGE_DESCRIPTION "\
vecsum adds two fixed vectors of four signed 32-bit integers element by
element and writes the four sums, 6, 8, 10 and 12, as one line of exactly
15 bytes on standard output. It ignores its arguments and reads no input.

A line that cannot be written, to a full disk, a closed standard output or
a broken pipe, is reported on standard error, with exit status 1.")
if(vecsum_static_pie)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "\n\nThe executable is a static-pie: it needs no shared library.")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME vecsum-${PROJECT_VERSION}-${target})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The target's, which dpkg on the build machine does not know when the
# build is a cross build.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VECSUM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A static executable depends on nothing; a dynamic one on what it links.
if(NOT vecsum_static_pie)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME vecsum-${PROJECT_VERSION})

# For cmake/cpack-options.cmake.
set(CPACK_VECSUM_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VECSUM_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_VECSUM_SOURCE_DATE_EPOCH ${vecsum_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake)
include(CPack)
