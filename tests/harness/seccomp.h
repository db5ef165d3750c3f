// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The seccomp filters of the rows, in classic BPF.
#pragma once

#include <string>
#include <vector>

#include <linux/filter.h>

#include "rows.h"

using Program = std::vector<sock_filter>;

// Everything that one Filter brings to a row.
struct FilterSetUp {
    Program program;
    bool stops_processes = false;  // it forbids clone, with which LeakSanitizer starts its check at exit
};

// FILTER's set-up, for a child that becomes vecsum with execve(PATH, ...).
FilterSetUp set_up(Filter filter, const char *path = nullptr);

// In the child: installs P in this process and what it execs. Leaves errno
// where it fails.
bool install(const Program &p);

// Why no seccomp filter can be installed here, or "".
std::string seccomp_unavailable();
