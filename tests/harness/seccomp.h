// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The seccomp filters of the rows, in classic BPF, and what else each needs.
#pragma once

#include <string>
#include <vector>

#include <linux/filter.h>
#include <sys/types.h>

#include "process.h"
#include "rows.h"

using Program = std::vector<sock_filter>;

// Everything that one Filter brings to a row.
struct FilterSetUp {
    Program program;
    const char *labels = "needs-seccomp";  // where it cannot work: CTest's labels of its rows
    bool holds_exit = false;               // its listener goes to the harness, which holds vecsum at exit_group
    bool stops_processes = false;          // it forbids clone, with which LeakSanitizer starts its check at exit
};

// FILTER's set-up, for a child that becomes vecsum with execve(PATH, ...).
FilterSetUp set_up(Filter filter, const char *path = nullptr);

// In the child: installs P in this process and what it execs; where
// HOLDS_EXIT, sends its listener over TO_HARNESS. Leaves errno where it fails.
bool install(const Program &p, bool holds_exit, const Fd &to_harness);

// In the harness: the listener that the child sent over FROM_CHILD.
Fd receive_listener(const Fd &from_child);

// Why no seccomp filter can be installed here (qemu-user has none), or "".
std::string seccomp_unavailable();

// Takes the child's listener from FROM_CHILD, then answers each exit_group
// that the filter holds until the child has gone, letting it go on; at
// vecsum's own (process PID), calls AT_EXIT. Returns what went wrong, or "".
std::string hold_at_exit(pid_t pid, const Fd &from_child, int seconds, std::string (*at_exit)(pid_t));
