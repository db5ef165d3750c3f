// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The check of a process held at its exit: its memory map, read against
// its executable's program headers.
#pragma once

#include <string>
#include <sys/types.h>

// Where a page of the RELRO segment of process PID, held at its exit, is
// writable; "" where none is, or where the executable has no such segment.
std::string relro_fault(pid_t pid);
