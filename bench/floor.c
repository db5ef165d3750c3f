// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The floor of bench/README.md: it writes the line and exits, nothing else.
#include <sys/syscall.h>

void _start(void)
{
    static const char line[] = {LINE_BYTES};
    long call = SYS_write;
    __asm__ volatile("syscall" : "+a"(call) : "D"(1), "S"(line), "d"(sizeof line) : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(SYS_exit), "D"(0));
    __builtin_unreachable();
}
