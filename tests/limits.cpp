// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum under a data, an address-space and a stack limit, each from 0
// upward in steps of 4 KiB, until it has printed the line under enough
// limits in a row, and prints the ranges of what it saw.
//
// Under every limit at which it started, vecsum must print the line alone
// and exit with 0, or say why on standard error and exit with another
// status; a death by a signal fails. It started where it reached its entry
// point: the harness traces it there. Before that the kernel may fail to
// load it, or its dynamic loader (the system's, not vecsum's) may fail to
// load its libraries, and then it cannot start, which is allowed. So is the
// SIGSEGV with which the kernel refuses the stack room to grow, past the
// limit: no program can catch it without a stack of its own.
//
// AddressSanitizer maps terabytes of shadow memory, so under the data and
// address-space limits a sanitized vecsum never starts; there only the stack
// is scanned.
//
// usage: vecsum_limits [--libc=LIBC] [--via=WORD]... PATH-TO-VECSUM
//            LIBC: system or musl, what vecsum is linked with; a static
//            vecsum linked with the system's glibc is skipped, as are the
//            --via words, an emulator and its arguments: the emulator
//            would be the one under the limits
#include <cerrno>
#include <csignal>
#include <cstddef>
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

// line: what a run that succeeds prints, from tests/expected-line.
#include "expected-line.h"
#include "harness/elf-file.h"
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
// Printing the line at this many limits in a row ends the scan.
const int enough = 8;
const int hang_limit_seconds = 10;
// The child's exit statuses where it could not become vecsum.
const int set_up_failed = 126;
const int exec_failed = 127;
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
constexpr char stack_name[] = "[stack]";
const int poll_milliseconds = 100;
// Where waitpid's status holds the ptrace event of a stop.
const int event_shift = 8;
// The kernel's stack_guard_gap, unless set otherwise at boot.
const std::uintptr_t stack_guard_gap = 256UL * 4096UL;

// In the child: becomes PATH, traced, under the soft limit LIMIT of R.
[[noreturn]] void become(const char *path, const Resource &r, rlim_t limit, const int out[2], const int err[2])
{
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
        _exit(set_up_failed);
    }
    // The harness sets its options at this stop, before the limit is set.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0) {
        _exit(set_up_failed);
    }
    rlimit l{};
    if (getrlimit(r.resource, &l) != 0) {
        _exit(set_up_failed);
    }
    l.rlim_cur = limit;
    if (setrlimit(r.resource, &l) != 0) {
        _exit(set_up_failed);
    }
    char *const argv[] = {const_cast<char *>(path), nullptr};
    // It stays traced to its end, where LeakSanitizer cannot run.
    char asan[] = "ASAN_OPTIONS=detect_leaks=0";
    char *const envp[] = {asan, nullptr};
    execve(path, argv, envp);
    _exit(exec_failed);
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
// cppcheck-suppress constParameterReference
std::string run_to_entry(pid_t pid, int &status)
{
#ifdef VECSUM_NO_BREAKPOINT
    (void)pid;
    (void)status;
    return "no breakpoint is written for this architecture";
#else
    const auto entry = static_cast<unsigned long>(entry_point(pid));
    void *const address = word(entry);
    errno = 0;
    const auto text = static_cast<unsigned long>(ptrace(PTRACE_PEEKTEXT, pid, address, nullptr));
    const unsigned long trapped = (text & ~breakpoint_mask) | breakpoint;
    if (entry == 0 || errno != 0 || ptrace(PTRACE_POKETEXT, pid, address, word(trapped)) != 0) {
        return "cannot set a breakpoint at its entry point";
    }
    (void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
        const auto signal = static_cast<unsigned long>(WSTOPSIG(status));
        (void)ptrace(PTRACE_CONT, pid, nullptr, word(signal));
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
        ptrace(PTRACE_POKETEXT, pid, address, word(text)) != 0) {
        return "cannot take the breakpoint out";
    }
    return "";
#endif
}

// How far a traced child got.
enum class Stage { NotLoaded, Loaded, Started };

// Follows the traced child PID to its exec, where the kernel has loaded it,
// and on to the entry point of the program, where it started, and leaves it
// stopped there. A signal before that is passed on. STATUS is set where it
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
                return Stage::Started;
            }
            if (WIFSTOPPED(status)) {
                fault = why;
            }
            return Stage::Loaded;
        }
        const auto signal = static_cast<unsigned long>(WSTOPSIG(status));
        (void)ptrace(PTRACE_CONT, pid, nullptr, word(signal));
    }
    return Stage::NotLoaded;
}

// Whether ADDRESS lies in the gap below the stack of process PID, into which
// only the stack grows: there the kernel refused it room, past the limit.
bool below_stack(pid_t pid, const void *address)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (std::string text; std::getline(maps, text);) {
        const std::size_t name = text.rfind(stack_name);
        if (name != std::string::npos && name + sizeof stack_name - 1 == text.size()) {
            const auto start = static_cast<std::uintptr_t>(std::stoull(text, nullptr, 16));
            return at < start && start - at <= stack_guard_gap;
        }
    }
    return false;
}

struct End {
    int status = 0;
    bool in_time = false;
    bool out_of_stack = false;  // a SIGSEGV was the kernel refusing it stack
};

// Lets the child PID, stopped at its entry point, run to its end or to
// DEADLINE, still traced so that each signal is seen.
End watch(pid_t pid, time_t deadline)
{
    End e;
    unsigned long signal = 0;
    while (ptrace(PTRACE_CONT, pid, nullptr, word(signal)) == 0 || errno == ESRCH) {
        pid_t done = 0;
        while ((done = waitpid(pid, &e.status, WNOHANG)) == 0 && time(nullptr) < deadline) {
            const timespec pause{0, 100L * 1000L};
            (void)nanosleep(&pause, nullptr);
        }
        if (done != pid) {
            break;
        }
        if (!WIFSTOPPED(e.status)) {
            e.in_time = true;
            return e;
        }
        signal = static_cast<unsigned long>(WSTOPSIG(e.status));
        siginfo_t info{};
        if (signal == SIGSEGV && ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) == 0) {
            e.out_of_stack = below_stack(pid, info.si_addr);
        }
    }
    (void)kill(pid, SIGKILL);
    (void)waitpid(pid, &e.status, 0);
    return e;
}

// The first line of S.
std::string first_line(const std::string &s)
{
    return s.substr(0, s.find('\n'));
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
    const time_t deadline = time(nullptr) + hang_limit_seconds;
    End e;
    e.in_time = true;
    if (stage == Stage::Started) {
        e = watch(pid, deadline);
        status = e.status;
    } else if (!run.fault.empty()) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    std::string output;
    const bool ended = drain(out[0], err[0], output, run.err, deadline) && e.in_time;
    (void)close(out[0]);
    (void)close(err[0]);
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    const std::string said = run.err.empty() ? "" : " (\"" + first_line(run.err) + "\")";
    if (!run.fault.empty()) {
        return run;
    }
    if (!ended) {
        run.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
    } else if (stage == Stage::NotLoaded && code == set_up_failed) {
        run.fault = "could not set the limit";
    } else if (stage == Stage::NotLoaded) {
        run.kind = "cannot start: the kernel cannot load it";
    } else if (stage == Stage::Loaded) {
        run.kind = "cannot start: its loader ended, " + ending(status);
    } else if (e.out_of_stack && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && output.empty()) {
        run.kind = "runs out of stack: the kernel's SIGSEGV, which no program without a stack of its own can catch";
    } else if (code == 0 && output == line && run.err.empty()) {
        run.kind = "prints the line";
    } else if (exited && code != 0 && !run.err.empty()) {
        run.kind = "says why, " + ending(status);
    } else {
        run.fault = ending(status) + ", " + std::to_string(output.size()) + " bytes on standard output and " +
                    std::to_string(run.err.size()) + " on standard error" + said;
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
    const std::string prints = "prints the line";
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
                ranges += " (\"" + first_line(run.err) + "\")";
            }
            last = run.kind;
        }
        in_a_row = run.kind == prints ? in_a_row + 1 : 0;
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
    std::string libc;
    bool emulated = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string libc_option = "--libc=";
        if (word.compare(0, libc_option.size(), libc_option) == 0) {
            libc = word.substr(libc_option.size());
        } else if (word.compare(0, sizeof "--via=" - 1, "--via=") == 0) {
            emulated = true;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (path == nullptr) {
        (void)std::fprintf(stderr, "usage: vecsum_limits [--libc=LIBC] [--via=WORD]... PATH-TO-VECSUM\n");
        return 2;
    }
    if (emulated) {
        (void)std::printf("skipped: vecsum runs in an emulator, which would be the one under the limits\n");
        return skipped;
    }
    if (libc == "system" && static_executable(path)) {
        (void)std::printf("skipped: glibc's static start-up dies by SIGSEGV, without a word, where a data or "
                          "address-space limit leaves it no memory\n");
        return skipped;
    }
    bool passed = true;
    for (const Resource &r : resources) {
        if (r.resource != RLIMIT_STACK && sanitized) {
            (void)std::printf("%s: not scanned: AddressSanitizer maps terabytes of shadow memory, which the limit "
                              "counts, and says so\n",
                              r.name);
            continue;
        }
        passed = scan(path, r) && passed;
    }
    return passed ? 0 : 1;
}
