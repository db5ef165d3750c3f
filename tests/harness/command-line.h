// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The harness's command line.
#pragma once

#include <string>
#include <vector>

extern const char usage[];

struct Options {
    enum class Mode { Run, List, Rows, Segments } mode = Mode::Run;
    std::string row;                 // "" for every row
    std::vector<std::string> via;    // run vecsum through these words: an emulator and its arguments
    std::string program;             // vecsum, or the file whose --segments to print
    std::vector<std::string> names;  // for --rows
};

// Reads WORDS, the arguments, into O; returns whether they are well formed.
bool parse(const std::vector<std::string> &words, Options &o);

// The command that runs vecsum: the --via words, the first found on PATH,
// then vecsum's real path, for it runs from other working directories too.
// Returns what went wrong, or "".
std::string command(const Options &o, std::vector<std::string> &words);
