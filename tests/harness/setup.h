// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// A row's process: each kind of set-up (an enum of rows.h) is made in one
// function here, which also says what the harness checks of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "process.h"
#include "rows.h"

// One side's descriptors: the child's are put on 0, 1 and 2; the harness's
// read back or hold open.
struct Ends {
    Fd in, out, err;
};

// Everything a row's streams need, which closes itself. After the fork the
// harness drops `child`, and with it every descriptor of the child's.
struct Streams {
    Ends child;
    Ends harness;
    std::size_t unread = 0;     // bytes left in standard input that must stay there
    bool one_record = false;    // the line must come as one record
    bool no_file_size = false;  // the file-size limit is 0 bytes
    std::string removed_dir;    // the working directory that the child removes
};

// Opens what the row's In, Out and Dir ask for. Returns what went wrong, or
// "", or where this machine cannot give it, skip_prefix and why.
constexpr const char *skip_prefix = "skip: ";
std::string open_input(In in, Streams &s);
std::string open_output(Out out, Streams &s);
std::string make_dir(Dir dir, Streams &s);

// The command line: COMMAND (the --via words, then vecsum), then the row's arguments.
std::vector<std::string> arguments(const std::vector<std::string> &command, Args args);

// The environment of a row, as NAME=VALUE strings.
std::vector<std::string> environment(Env env);

// In the child, just before the filter and execve: the working directory,
// the file-size limit, the signal dispositions and the standard streams.
// Returns whether all were set.
bool enter(const Row &row, const Streams &s);
