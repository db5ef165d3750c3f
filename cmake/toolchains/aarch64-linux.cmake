# A cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu, its
# tests run under qemu-user: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux.cmake.
# The harness is linked dynamically against the target's glibc, which qemu
# finds in /usr/aarch64-linux-gnu; add -DVECSUM_LIBC=musl for musl-dev:arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
