// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum under a data, an address-space and a stack limit, each from 0
// up in steps of 4 KiB until it has printed the line under enough limits in
// a row, and prints the ranges of what it saw. Each run must print the line
// alone with status 0, or print nothing and either say why on standard error
// with another status or be ended by a signal: never a part of the line,
// never a silent status. Under a stack limit of stack_needed or more, which
// vecsum may need, C library and kernel included, it must print the line: a
// frame of its own that needs more fails. Skips (77) where the limits do
// not hold.
//
// usage: vecsum_limits PATH-TO-VECSUM
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// line: what a run that succeeds prints, from tests/data/expected-line.
#include "expected-line.h"
#include "harness/process.h"

namespace {

const int resources[] = {RLIMIT_DATA, RLIMIT_AS, RLIMIT_STACK};
const char *const names[] = {"RLIMIT_DATA", "RLIMIT_AS", "RLIMIT_STACK"};
const rlim_t kibibyte = 1024;
const rlim_t step = 4 * kibibyte;
const rlim_t highest = 64UL << 20U;
const rlim_t stack_needed = 64 * kibibyte;
// Printing the line at this many limits in a row ends the scan.
const int enough = 8;
const int hang_limit_seconds = 10;
const int set_up_failed = 126;
const int exec_failed = 127;
const int skipped = 77;

// In the child: becomes PATH, with an empty environment, under the soft
// limit LIMIT of RESOURCE.
[[noreturn]] void become(int resource, const char *path, rlim_t limit, const int out[2], const int err[2])
{
    rlimit l{};
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || getrlimit(resource, &l) != 0) {
        _exit(set_up_failed);
    }
    l.rlim_cur = limit;
    char *const argv[] = {const_cast<char *>(path), nullptr};
    char *const envp[] = {nullptr};
    if (setrlimit(resource, &l) != 0) {
        _exit(set_up_failed);
    }
    execve(path, argv, envp);
    // The kernel cannot load it under this limit, and says why.
    (void)dprintf(2, "execve: %s\n", std::strerror(errno));
    _exit(exec_failed);
}

// Runs PATH once under LIMIT of RESOURCE. Returns how it went where that is
// allowed, as a range of the report, else "FAILS: " and how it went wrong;
// ERR is what it said on standard error.
std::string run_under(const char *path, int resource, rlim_t limit, std::string &err)
{
    int out[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
        return "FAILS: pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        become(resource, path, limit, out, errors);
    }
    (void)close(out[1]);
    (void)close(errors[1]);
    int status = 0;
    const bool in_time = pid > 0 && wait_for(pid, status, hang_limit_seconds);
    const std::string output = drain(out[0]);
    err = drain(errors[0]);
    (void)close(out[0]);
    (void)close(errors[0]);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!in_time || code == set_up_failed) {
        return "FAILS: " + std::string(in_time ? "could not set the limit" : "did not end in time");
    }
    if (code == 0 && output == line && err.empty()) {
        return "prints the line";
    }
    if (resource == RLIMIT_STACK && limit >= stack_needed) {
        return "FAILS: " + ending(status) + " under a stack limit of " + std::to_string(stack_needed / kibibyte) +
               " KiB or more";
    }
    if (output.empty() && ((code > 0 && !err.empty()) || WIFSIGNALED(status))) {
        return "prints nothing, " + std::string(code > 0 ? "says why, " : "") + ending(status);
    }
    return "FAILS: " + ending(status) + ", " + std::to_string(output.size()) + " bytes out, " +
           std::to_string(err.size()) + " on standard error";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: vecsum_limits PATH-TO-VECSUM\n");
        return 2;
    }
    bool passed = true;
    for (int r = 0; r < 3; ++r) {
        std::string ranges;
        std::string last;
        std::string err;
        int in_a_row = 0;
        for (rlim_t limit = 0; limit <= highest && in_a_row < enough; limit += step) {
            const std::string kind = run_under(argv[1], resources[r], limit, err);
            if (kind != last) {
                ranges += "\n  from " + std::to_string(limit / kibibyte) + " KiB: " + kind;
                ranges += err.empty() ? "" : " (\"" + err.substr(0, err.find('\n')) + "\")";
                last = kind;
            }
            in_a_row = kind == "prints the line" ? in_a_row + 1 : 0;
            if (kind.compare(0, sizeof "FAILS" - 1, "FAILS") == 0) {
                break;
            }
        }
        // qemu-user takes the limits and applies none of them.
        if (resources[r] == RLIMIT_AS && ranges.rfind("\n  from 0 KiB: prints the line", 0) == 0) {
            (void)std::printf("skipped: this system starts vecsum under an address-space limit of 0\n");
            return skipped;
        }
        passed = passed && in_a_row == enough;
        (void)std::printf("%s:%s%s\n", names[r], ranges.c_str(), in_a_row == enough ? "" : "\n  FAILS");
    }
    return passed ? 0 : 1;
}
