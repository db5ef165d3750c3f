// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum under a data, an address-space and a stack limit, each from 0
// up in steps of 4 KiB until it has printed the line under enough limits in
// a row, and prints the ranges of what it saw. Where it started, at its entry
// point, to which a breakpoint traces it (x86-64 and aarch64), it must print
// the line alone with status 0, or say why on standard error with another;
// before that the kernel or the system's dynamic loader may fail. A SIGSEGV
// is allowed only under a stack limit below stack_needed, which vecsum may
// need, C library and kernel included: a frame of its own that needs more fails.
//
// usage: vecsum_limits PATH-TO-VECSUM
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/user.h>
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
// Where waitpid's status holds the ptrace event of a stop.
const int event_shift = 8;

// A breakpoint instruction, in the low bytes of a word of text, and how far
// the program counter has gone past it at the stop.
#if defined(__x86_64__)
const unsigned long breakpoint = 0xcc;  // int3
const unsigned long breakpoint_mask = 0xff;
const unsigned long breakpoint_advance = 1;
#define VECSUM_PC rip
#elif defined(__aarch64__)
const unsigned long breakpoint = 0xd4200000;  // brk #0
const unsigned long breakpoint_mask = 0xffffffff;
const unsigned long breakpoint_advance = 0;
#define VECSUM_PC pc
#endif

// A number as ptrace takes its address and data arguments, as a pointer.
void *word(unsigned long value)
{
    return reinterpret_cast<void *>(value);  // NOLINT(performance-no-int-to-ptr)
}

// The entry point of the program that process PID runs, from its auxiliary
// vector; 0 where it cannot be read.
unsigned long entry_point(pid_t pid)
{
    std::ifstream auxv("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
    unsigned long pair[2] = {0, 0};
    while (auxv.read(reinterpret_cast<char *>(pair), sizeof pair) && pair[0] != AT_NULL) {
        if (pair[0] == AT_ENTRY) {
            return pair[1];
        }
    }
    return 0;
}

// The child PID, stopped where the kernel has just loaded it, runs to its
// entry point, past its dynamic loader if it has one, to a breakpoint there.
// Returns "" where it got there, else why not.
std::string run_to_entry(pid_t pid, int &status)
{
    const unsigned long entry = entry_point(pid);
    errno = 0;
    const auto text = static_cast<unsigned long>(ptrace(PTRACE_PEEKTEXT, pid, word(entry), nullptr));
    if (entry == 0 || errno != 0 ||
        ptrace(PTRACE_POKETEXT, pid, word(entry), word((text & ~breakpoint_mask) | breakpoint)) != 0) {
        return "cannot set a breakpoint at its entry point";
    }
    (void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
        (void)ptrace(PTRACE_CONT, pid, nullptr, word(static_cast<unsigned long>(WSTOPSIG(status))));
    }
    user_regs_struct registers{};
    iovec regset{&registers, sizeof registers};
    if (!WIFSTOPPED(status)) {
        return "ended before its entry point";
    }
    if (ptrace(PTRACE_GETREGSET, pid, word(NT_PRSTATUS), &regset) != 0 ||
        registers.VECSUM_PC != entry + breakpoint_advance) {
        return "stopped elsewhere than at its entry point";
    }
    registers.VECSUM_PC -= breakpoint_advance;
    if (ptrace(PTRACE_SETREGSET, pid, word(NT_PRSTATUS), &regset) != 0 ||
        ptrace(PTRACE_POKETEXT, pid, word(entry), word(text)) != 0) {
        return "cannot take the breakpoint out";
    }
    return "";
}

// In the child: becomes PATH, traced, under the soft limit LIMIT of
// RESOURCE; the test sets its options at the stop, before the limit is set.
[[noreturn]] void become(int resource, const char *path, rlim_t limit, const int out[2], const int err[2])
{
    rlimit l{};
    if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 ||
        raise(SIGSTOP) != 0 || getrlimit(resource, &l) != 0) {
        _exit(set_up_failed);
    }
    l.rlim_cur = limit;
    char *const argv[] = {const_cast<char *>(path), nullptr};
    char *const envp[] = {nullptr};
    if (setrlimit(resource, &l) != 0) {
        _exit(set_up_failed);
    }
    execve(path, argv, envp);
    _exit(exec_failed);
}

// Follows the child PID to its exec, where the kernel has loaded it, and on
// to its entry point, where it started and goes on untraced; a signal before
// that is passed on. Returns "" where it started, "not loaded" where it
// never came to its exec, else why not.
std::string follow(pid_t pid, int &status)
{
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0 ||
        ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
        return "could not trace it";
    }
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        if (status >> event_shift == (SIGTRAP | (PTRACE_EVENT_EXEC << event_shift))) {
            const std::string why = run_to_entry(pid, status);
            return why.empty() && ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0 ? "could not let it go" : why;
        }
        (void)ptrace(PTRACE_CONT, pid, nullptr, word(static_cast<unsigned long>(WSTOPSIG(status))));
    }
    return "not loaded";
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
    const std::string stage = pid > 0 ? follow(pid, status) : "could not fork";
    const bool in_time = !stage.empty() || wait_for(pid, status, hang_limit_seconds);
    if (WIFSTOPPED(status)) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    const std::string output = drain(out[0]);
    err = drain(errors[0]);
    (void)close(out[0]);
    (void)close(errors[0]);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stage == "not loaded" && code != set_up_failed) {
        return "cannot start: the kernel cannot load it";
    }
    if (stage == "ended before its entry point") {
        return "cannot start: its loader ended, " + ending(status);
    }
    if (!stage.empty() || !in_time) {
        return "FAILS: " + (in_time ? stage : "did not end in time") + ", " + ending(status);
    }
    if (code == 0 && output == line && err.empty()) {
        return "prints the line";
    }
    if (code > 0 && !err.empty()) {
        return "says why, " + ending(status);
    }
    if (resource == RLIMIT_STACK && limit < stack_needed && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) {
        return "runs out of stack, below the " + std::to_string(stack_needed / kibibyte) + " KiB it may need";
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
        passed = passed && in_a_row == enough;
        (void)std::printf("%s:%s%s\n", names[r], ranges.c_str(), in_a_row == enough ? "" : "\n  FAILS");
    }
    return passed ? 0 : 1;
}
