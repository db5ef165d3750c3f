// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// What a row of the table (tests/rows.cpp) can ask for: a row names only how
// its run differs from an ordinary one, the defaults of Row. Each enum is one
// kind of set-up, made in one place of run-rows.cpp.
#pragma once

#include <csignal>
#include <span>

#include <sys/wait.h>

// line: all that a run that succeeds prints, from tests/data/expected-line.
#include "expected-line.h"

// Help: that one word alone, as a user would try it; ParserTraps: --help
// first, then words a parser could trip on.
enum class Args { None, Help, ParserTraps, Thousands };
// Unread: a pipe that holds bytes and stays open; they must all be left there.
// Silent: a pipe that stays open and never sends.
enum class In { DevNull, Closed, Silent, Unread };
// Terminal: a pseudo-terminal in raw mode, so the stream is line-buffered and
// every byte arrives as written; HungUp: one whose other side has gone.
// Packets: a SOCK_SEQPACKET socket, where each system call is one record.
// OverLimit: a regular file with the file-size limit at 0 bytes.
enum class Out { Pipe, File, Terminal, HungUp, DevFull, Closed, Broken, Packets, OverLimit };
// ForeignLocale: locale, language and time zone set to values a program could
// trip on, and nothing of the caller's but the sanitizers' options.
enum class Env { ForeignLocale, Empty };
enum class Dir { Kept, Removed };
// Ignored: SIGPIPE and SIGXFSZ, so that the writes fail instead.
enum class Signals { Default, Ignored };
// CloseFails: a seccomp filter makes close(1) fail with EDQUOT, which no
// other row produces.
enum class Filter { None, CloseFails };
// Each ending as waitpid gives it: an exit's status, or the signal's number.
enum class End { Exit0 = W_EXITCODE(0, 0), Exit1 = W_EXITCODE(1, 0), Sigpipe = SIGPIPE, Sigxfsz = SIGXFSZ };

struct Expect {
    const char *out;  // checked where standard output can be read back
    int error;        // the errno of the one "write error" line, or 0 for none
    End end;
};

struct Row {
    const char *name;  // its promise, which names its test
    Args args = Args::None;
    In in = In::DevNull;
    Out out = Out::Pipe;
    Env env = Env::ForeignLocale;
    Dir dir = Dir::Kept;
    Signals signals = Signals::Default;
    Filter filter = Filter::None;
    Expect expect = {line, 0, End::Exit0};
};

// The table, in tests/rows.cpp.
std::span<const Row> rows();
