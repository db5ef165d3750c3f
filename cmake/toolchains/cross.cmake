# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# A cross build for a target of cmake/targets.tsv, with Debian's cross
# compiler g++-<gnu>, its tests run under the target's qemu-user:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/cross.cmake -DVECSUM_TARGET=aarch64
# The harness is linked dynamically against the target's glibc, which qemu
# finds in /usr/<gnu>; add -DVECSUM_LIBC=musl for the release's build, which
# needs musl-dev:<debian>.
include(${CMAKE_CURRENT_LIST_DIR}/../targets.cmake)
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VECSUM_TARGET)
vecsum_target(name "${VECSUM_TARGET}" vecsum_cross)
if(NOT vecsum_cross_name)
    vecsum_targets(names)
    string(REPLACE ";" ", " names "${names}")
    message(FATAL_ERROR "vecsum: VECSUM_TARGET is \"${VECSUM_TARGET}\", not one of cmake/targets.tsv: ${names}")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${vecsum_cross_processor})
set(CMAKE_CXX_COMPILER ${vecsum_cross_gnu}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${vecsum_cross_emulator} -L /usr/${vecsum_cross_gnu})
