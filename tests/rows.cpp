// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// The rows: one per promise, each a test of its own, named after it.
#include "harness/rows.h"

#include <cerrno>

// clang-format off
const std::vector<Row> &rows()
{
    // Built once, on the first call, and handed out by reference. A field left out keeps its
    // default from Row, so a bare name expects the line, nothing on standard error and status 0;
    // `.env = {}` replaces the default environment, not adds to it. Designators must follow the
    // order in which Row declares its fields. Keep names unique, since a filter runs every row
    // whose name equals it. The "" expected under DevFull, HungUp, Closed and Broken is not
    // compared, as nothing can be read back there; under OverLimit the file is read and must be
    // empty. The close that fails still expects the line, which was written before it.
    static const std::vector<Row> table = {
        {.name = "prints the line with no arguments"},
        {.name = "ignores --help", .args = {"--help"}},
        {.name = "ignores odd arguments",
         .args = {"--help", "", "-", "\xff", "-x", "--", "%d%n%s", "--version"}},
        {.name = "ignores thousands of arguments",
         .args = std::vector<std::string>(10000, "argument")},
        {.name = "prints the line with standard input closed", .in = In::Closed},
        {.name = "ends at once when standard input never sends", .in = In::Silent},
        {.name = "leaves standard input unread", .in = In::Unread},
        {.name = "writes the line into a regular file", .out = Out::File},
        {.name = "writes the line to a terminal", .out = Out::Terminal},
        {.name = "writes the line in one system call", .out = Out::Seqpacket},
        {.name = "prints the line with an empty environment", .env = {}},
        {.name = "prints the line in a removed working directory", .cwd_removed = true},
        {.name = "reports a full standard output", .out = Out::DevFull, .expect = {"", ENOSPC, End::Exit1}},
        {.name = "reports a terminal that hung up", .out = Out::HungUp, .expect = {"", EIO, End::Exit1}},
        {.name = "reports a closed standard output", .out = Out::Closed, .expect = {"", EBADF, End::Exit1}},
        {.name = "reports a broken pipe when SIGPIPE is ignored",
         .out = Out::Broken, .signals_ignored = true, .expect = {"", EPIPE, End::Exit1}},
        {.name = "dies of SIGPIPE on a broken pipe by default",
         .out = Out::Broken, .expect = {"", 0, End::Sigpipe}},
        {.name = "reports the file-size limit when SIGXFSZ is ignored",
         .out = Out::OverLimit, .signals_ignored = true, .expect = {"", EFBIG, End::Exit1}},
        {.name = "dies of SIGXFSZ past the file-size limit by default",
         .out = Out::OverLimit, .expect = {"", 0, End::Sigxfsz}},
        {.name = "reports a close that fails",
         .close_fails = true, .expect = {line, EDQUOT, End::Exit1}},
        {.name = "reports the write, not the close, when both fail",
         .out = Out::DevFull, .close_fails = true, .expect = {"", ENOSPC, End::Exit1}},
    };
    // clang-format on
    return table;
}
