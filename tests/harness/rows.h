// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// What a row of tests/rows.cpp can say: how its run differs from the defaults of Row.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>

// line: all that a run that succeeds prints, from tests/data/expected-line.
#include "expected-line.h"

// Unread: a pipe that holds bytes and stays open; they must all be left there.
// Silent: a pipe that stays open and never sends.
enum class In { DevNull, Closed, Silent, Unread };
// Terminal: a pseudo-terminal in raw mode, so that every byte arrives as
// written; HungUp: one whose other side has gone. Seqpacket: a socket that
// keeps each write as one record. OverLimit: a regular file under a
// file-size limit of 0 bytes.
enum class Out { Pipe, File, Terminal, HungUp, DevFull, Closed, Broken, Seqpacket, OverLimit };
// Each ending as waitpid gives it: an exit's status, or the signal's number.
enum class End { Exit0 = W_EXITCODE(0, 0), Exit1 = W_EXITCODE(1, 0), Sigpipe = SIGPIPE, Sigxfsz = SIGXFSZ };

struct Expect {
    const char *out;  // checked where standard output can be read back
    int error;        // the errno of the one "write error" line, or 0 for none
    End end;
};

struct Row {
    const char *name;                    // its promise, which names its test
    std::vector<std::string> args = {};  // after vecsum's own name
    In in = In::DevNull;
    Out out = Out::Pipe;
    // NAME=VALUE; a NAME alone is passed on from the harness's environment, where it is set.
    // By default: values a program could trip on, and the sanitizers' options.
    std::vector<std::string> env = {"LANG=tr_TR.UTF-8",  "LC_ALL=ar_SA.UTF-8",  "LANGUAGE=tr:ar", "TZ=Pacific/Chatham",
                                    "POSIXLY_CORRECT=1", "TERM=dumb",           "COLUMNS=1",      "HOME=/nonexistent",
                                    "PATH=/nonexistent", "TMPDIR=/nonexistent", "ASAN_OPTIONS",   "UBSAN_OPTIONS",
                                    "LSAN_OPTIONS"};
    bool cwd_removed = false;      // the working directory is gone
    bool signals_ignored = false;  // SIGPIPE and SIGXFSZ, so that the writes fail instead
    bool close_fails = false;      // a seccomp filter fails close(1) with EDQUOT
    Expect expect = {line, 0, End::Exit0};
};

const std::vector<Row> &rows();
