# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Configures, builds and tests the musl Release tree of each target of
# TARGETS but this build's own (THIS_TARGET), in BUILD/<the target's musl
# triple>, with cmake/toolchains/cross.cmake: its tests run under qemu, and
# the rows that cannot run there are skipped, with their reasons. First it
# checks that every target's cross compiler, musl and qemu are there, and
# where any is missing stops with the command that installs them and the
# option that leaves those targets out.
#
# cmake -DSOURCE=... -DBUILD=... -DTARGETS=... -DTHIS_TARGET=... -DGENERATOR=...
#       -DCTEST_COMMAND=... -P build-targets.cmake

cmake_minimum_required(VERSION 3.21...3.28)
include(${SOURCE}/cmake/targets.cmake)

set(others "")
set(missing "")
set(lacking "")
set(architectures "")
foreach(name IN LISTS TARGETS)
    if(name STREQUAL THIS_TARGET)
        continue()
    endif()
    list(APPEND others ${name})
    vecsum_target(name ${name} t)
    string(REPLACE "_" "-" compiler_package g++-${t_gnu})
    find_program(compiler ${t_gnu}-g++ NO_CACHE)
    if(NOT compiler)
        list(APPEND missing ${compiler_package})
    endif()
    if(NOT EXISTS ${t_musl}/rcrt1.o)
        list(APPEND missing musl-dev:${t_debian})
        list(APPEND architectures ${t_debian})
    endif()
    find_program(emulator ${t_emulator} NO_CACHE)
    if(NOT emulator)
        list(APPEND missing qemu-user)
    endif()
    if(NOT compiler OR NOT emulator OR NOT EXISTS ${t_musl}/rcrt1.o)
        list(APPEND lacking ${name})
    endif()
endforeach()
if(missing)
    list(REMOVE_DUPLICATES missing)
    string(REPLACE ";" " " packages "${missing}")
    set(add "")
    foreach(architecture IN LISTS architectures)
        string(APPEND add "dpkg --add-architecture ${architecture} && ")
    endforeach()
    set(kept "${TARGETS}")
    list(REMOVE_ITEM kept ${lacking})
    string(REPLACE ";" " " lacking "${lacking}")
    # The commands on lines of their own, indented, which CMake does not wrap.
    message(FATAL_ERROR "vecsum: the release for ${lacking} needs ${packages}; as root, install them with\n"
        "  ${add}apt-get update && apt-get install -y ${packages}\n"
        "or configure the release again, leaving those targets out, with\n"
        "  -DVECSUM_RELEASE_TARGETS=\"${kept}\"")
endif()

foreach(name IN LISTS others)
    vecsum_target(name ${name} t)
    get_filename_component(triple ${t_musl} NAME)
    set(tree ${BUILD}/${triple})
    message(STATUS "vecsum: ${name}: configuring, building and testing ${tree}")
    execute_process(COMMAND ${CTEST_COMMAND} --build-and-test ${SOURCE} ${tree} --build-generator ${GENERATOR}
        --build-config Release --build-options -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchains/cross.cmake
        -DVECSUM_TARGET=${name} -DVECSUM_LIBC=musl -DCMAKE_BUILD_TYPE=Release
        --test-command ${CTEST_COMMAND} -C Release --output-on-failure
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vecsum: ${name}: the build or its tests failed (${rc}), in ${tree}")
    endif()
    # ctest shows no output of a skipped test: its reason is said here.
    file(STRINGS ${tree}/Testing/Temporary/LastTest.log skips REGEX "^skipped - ")
    foreach(skip IN LISTS skips)
        message(STATUS "vecsum: ${name} under qemu: ${skip}")
    endforeach()
endforeach()
