// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The seccomp filters of the rows, in classic BPF.
#pragma once

#include <string>
#include <vector>

#include <linux/filter.h>

#include "rows.h"

using Program = std::vector<sock_filter>;

// Whether a filter is written for this architecture: x86-64 and aarch64.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool filters_here = true;
#else
constexpr bool filters_here = false;
#endif

// FILTER's program.
Program set_up(Filter filter);

// In the child: installs P in this process and what it execs. Leaves errno
// where it fails.
bool install(const Program &p);
