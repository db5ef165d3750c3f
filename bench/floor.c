// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The floor that every figure is read against: a program that makes only the
// system calls that writing the line needs, write and exit, with no C library
// and no start-up code. x86-64 Linux.
#include <sys/syscall.h>

static long syscall3(long number, long a, long b, long c)
{
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

void _start(void)
{
    // The line's bytes, which bench/run passes from tests/data/expected-line.
    static const char line[] = {LINE_BYTES};
    syscall3(SYS_write, 1, (long)line, sizeof line);
    syscall3(SYS_exit, 0, 0, 0);
    __builtin_unreachable();
}
