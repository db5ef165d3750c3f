// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum under a data, an address-space and a stack limit, each from 0
// upward in steps of 4 KiB, until it has printed the line under enough
// limits in a row, and prints the ranges of what it saw.
//
// Under every limit at which it started, vecsum must print the line alone
// and exit with 0, or say why on standard error and exit with another
// status; a death by a signal fails. It started where it reached its entry
// point: the test traces it there. Before that the kernel may fail to load
// it, or the system's dynamic loader may fail to load its libraries, which
// is allowed. So is a SIGSEGV under a stack limit below stack_needed: vecsum
// may need that much stack, C library and kernel included; a frame of its
// own that needs more fails.
//
// AddressSanitizer maps terabytes of shadow memory and needs more stack, so
// a sanitized vecsum is not scanned.
//
// usage: vecsum_limits [--via=WORD]... PATH-TO-VECSUM
//   the --via words, an emulator and its arguments, skip the test: the
//   emulator would be the one under the limits
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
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

struct Resource {
    int resource;
    const char *name;
};
const Resource resources[] = {
    {RLIMIT_DATA, "RLIMIT_DATA"},
    {RLIMIT_AS, "RLIMIT_AS"},
    {RLIMIT_STACK, "RLIMIT_STACK"},
};
const rlim_t kibibyte = 1024;
const rlim_t step = 4 * kibibyte;
const rlim_t highest = 64UL << 20U;
const rlim_t stack_needed = 64 * kibibyte;
// Printing the line at this many limits in a row ends the scan.
const int enough = 8;
const int hang_limit_seconds = 10;
// The child's exit status where it could not set the limit.
const int set_up_failed = 126;
const int skipped = 77;
// The user's flags, which sanitize vecsum, sanitize this program too.
#if defined(__SANITIZE_ADDRESS__)
const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
#else
const bool sanitized = false;
#endif
const int poll_milliseconds = 100;
// Where waitpid's status holds the ptrace event of a stop.
const int event_shift = 8;

// In the child: becomes PATH, traced, under the soft limit LIMIT of R.
[[noreturn]] void become(const char *path, const Resource &r, rlim_t limit, const int out[2], const int err[2])
{
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
        _exit(set_up_failed);
    }
    // The test sets its options at this stop, before the limit is set.
    rlimit l{};
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0 || getrlimit(r.resource, &l) != 0) {
        _exit(set_up_failed);
    }
    l.rlim_cur = limit;
    if (setrlimit(r.resource, &l) != 0) {
        _exit(set_up_failed);
    }
    char *const argv[] = {const_cast<char *>(path), nullptr};
    char *const envp[] = {nullptr};
    execve(path, argv, envp);
    _exit(127);
}

// Reads both pipes into OUT and ERR until both are at their ends or
// DEADLINE has passed; returns whether they are.
bool drain(int out_pipe, int err_pipe, std::string &out, std::string &err, time_t deadline)
{
    pollfd p[] = {{out_pipe, POLLIN, 0}, {err_pipe, POLLIN, 0}};
    std::string *into[] = {&out, &err};
    int open_pipes = 2;
    while (open_pipes > 0 && time(nullptr) < deadline) {
        if (poll(p, 2, poll_milliseconds) < 0 && errno != EINTR) {
            return false;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) {
                continue;
            }
            char buf[BUFSIZ];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                p[i].fd = -1;
                --open_pipes;
            }
        }
    }
    return open_pipes == 0;
}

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
#else
#define VECSUM_NO_BREAKPOINT  // none is written for this architecture
#endif

// Where the stopped child PID has just been loaded by the kernel: runs it
// to its entry point, past its dynamic loader if it has one, with a
// breakpoint there. Returns "" where it got there, else why not.
std::string run_to_entry(pid_t pid, int &status)
{
#ifdef VECSUM_NO_BREAKPOINT
    (void)pid;
    (void)status;
    return "no breakpoint is written for this architecture";
#else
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
    if (!WIFSTOPPED(status)) {
        return "ended before its entry point";
    }
    user_regs_struct registers{};
    iovec regset{&registers, sizeof registers};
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
#endif
}

// How far a traced child got.
enum class Stage { NotLoaded, Loaded, Started };

// Follows the traced child PID to its exec, where the kernel has loaded it,
// and on to the entry point of the program, where it started; there it lets
// it go untraced. A signal before that is passed on. STATUS is set where it
// ended before; FAULT says where the tracing failed.
Stage follow(pid_t pid, int &status, std::string &fault)
{
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0 ||
        ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
        fault = "could not trace the child: " + ending(status);
        return Stage::NotLoaded;
    }
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        if (status >> event_shift == (SIGTRAP | (PTRACE_EVENT_EXEC << event_shift))) {
            const std::string why = run_to_entry(pid, status);
            if (why.empty()) {
                (void)ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                return Stage::Started;
            }
            if (WIFSTOPPED(status)) {
                fault = why;
            }
            return Stage::Loaded;
        }
        (void)ptrace(PTRACE_CONT, pid, nullptr, word(static_cast<unsigned long>(WSTOPSIG(status))));
    }
    return Stage::NotLoaded;
}

struct Run {
    std::string kind;   // how it went, where that is allowed: a range of the report
    std::string fault;  // how it went wrong, where it is not
    std::string err;
};

// Runs PATH once under LIMIT of R.
Run run_under(const char *path, const Resource &r, rlim_t limit)
{
    Run run;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        run.fault = "pipe";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        become(path, r, limit, out, err);
    }
    (void)close(out[1]);
    (void)close(err[1]);
    if (pid < 0) {
        run.fault = "fork";
        return run;
    }
    int status = 0;
    const Stage stage = follow(pid, status, run.fault);
    bool in_time = true;
    if (stage == Stage::Started) {
        in_time = wait_for(pid, status, hang_limit_seconds);
    } else if (!run.fault.empty()) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
        return run;
    }
    std::string output;
    in_time = drain(out[0], err[0], output, run.err, time(nullptr) + hang_limit_seconds) && in_time;
    (void)close(out[0]);
    (void)close(err[0]);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!in_time) {
        run.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
    } else if (stage == Stage::NotLoaded && code == set_up_failed) {
        run.fault = "could not set the limit";
    } else if (stage == Stage::NotLoaded) {
        run.kind = "cannot start: the kernel cannot load it";
    } else if (stage == Stage::Loaded) {
        run.kind = "cannot start: its loader ended, " + ending(status);
    } else if (code == 0 && output == line && run.err.empty()) {
        run.kind = "prints the line";
    } else if (code > 0 && !run.err.empty()) {
        run.kind = "says why, " + ending(status);
    } else if (r.resource == RLIMIT_STACK && limit < stack_needed && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGSEGV) {
        run.kind = "runs out of stack, below the " + std::to_string(stack_needed / kibibyte) + " KiB it may need";
    } else {
        run.fault = ending(status) + ", " + std::to_string(output.size()) + " bytes on standard output and " +
                    std::to_string(run.err.size()) + " on standard error";
    }
    return run;
}

std::string kib(rlim_t bytes)
{
    return std::to_string(bytes / kibibyte) + " KiB";
}

// Scans R's limits; prints the ranges of what was seen and returns whether
// every run went a way that is allowed.
bool scan(const char *path, const Resource &r)
{
    std::string ranges;
    std::string last;
    int in_a_row = 0;
    for (rlim_t limit = 0; limit <= highest; limit += step) {
        const Run run = run_under(path, r, limit);
        if (!run.fault.empty()) {
            (void)std::printf("%s:%s\n  FAILS under %s: %s\n", r.name, ranges.c_str(), kib(limit).c_str(),
                              run.fault.c_str());
            return false;
        }
        if (run.kind != last) {
            ranges += "\n  from " + kib(limit) + ": " + run.kind;
            if (!run.err.empty()) {
                ranges += " (\"" + run.err.substr(0, run.err.find('\n')) + "\")";
            }
            last = run.kind;
        }
        in_a_row = run.kind == "prints the line" ? in_a_row + 1 : 0;
        if (in_a_row == enough) {
            (void)std::printf("%s:%s\n", r.name, ranges.c_str());
            return true;
        }
    }
    (void)std::printf("%s:%s\n  FAILS: never printed the line under %d limits in a row up to %s\n", r.name,
                      ranges.c_str(), enough, kib(highest).c_str());
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: vecsum_limits [--via=WORD]... PATH-TO-VECSUM\n");
        return 2;
    }
    if (argc > 2) {
        (void)std::printf("skipped: vecsum runs in an emulator, which would be the one under the limits\n");
        return skipped;
    }
    if (sanitized) {
        (void)std::printf("skipped: AddressSanitizer maps terabytes of shadow memory, which the limits count\n");
        return skipped;
    }
    bool passed = true;
    for (const Resource &r : resources) {
        passed = scan(argv[1], r) && passed;
    }
    return passed ? 0 : 1;
}
