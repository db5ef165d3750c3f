// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum as a real process for each row of tests/rows.cpp, set up as
// the row says, and checks the exact bytes on standard output and standard
// error and how it ended. It answers GoogleTest's --gtest_list_tests and
// --gtest_filter=vecsum.ROW, so that CMake's GoogleTest module registers each
// row as a test. A row is skipped (77) where this machine cannot set it up:
// a filter under an emulator, where none is written for the architecture or
// where the system has no seccomp call (as under qemu-user through binfmt),
// a terminal where no pseudo-terminal can be opened.
//
// usage: vecsum_cases [--musl] [--via=WORD]... /PATH/TO/VECSUM [--gtest_filter=vecsum.ROW]
//        vecsum_cases --gtest_list_tests
//   the --via words, an emulator and its arguments, run vecsum; without a
//   filter every row runs
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process.h"
#include "rows.h"
#include "seccomp.h"
#include "setup.h"

namespace {

const int hang_limit_seconds = 10;
// Exit statuses of the harness's child when it could not become vecsum.
const int set_up_failed = 126;
const int exec_failed = 127;
const int no_seccomp = 125;
// The harness's own status where a row cannot run here.
const int skipped = 77;

struct Result {
    bool out_read = false;  // standard output could be read back
    std::string out;
    int records = 0;  // reads that returned data: one per record on a socket
    std::string err;
    int status = 0;
    std::string fault;  // the harness's own trouble, or a hang
};

// The C strings of WORDS, ending with a null pointer, for execve.
std::vector<char *> pointers(std::vector<std::string> &words)
{
    std::vector<char *> v;
    v.reserve(words.size() + 1);
    std::transform(words.begin(), words.end(), std::back_inserter(v), [](std::string &w) { return w.data(); });
    v.push_back(nullptr);
    return v;
}

// In the child: becomes vecsum, set up as the row says; the filter comes
// last, so that it sees vecsum's calls and almost none of the harness's.
[[noreturn]] void become(const Row &row, const Streams &s, char *const argv[], char *const envp[])
{
    if (!enter(row, s)) {
        _exit(set_up_failed);
    }
    if (row.filter == Filter::CloseFails && !install_close_fails()) {
        const int error = errno;
        (void)dprintf(2, "seccomp: %s\n", std::strerror(error));
        _exit(error == ENOSYS ? no_seccomp : set_up_failed);
    }
    execve(argv[0], argv, envp);
    (void)dprintf(2, "exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(exec_failed);
}

// Reads back what the child left, once it has ended. Standard input stayed
// open meanwhile: a program that read it would wait for ever, and that shows
// as a hang, not a pass.
void collect(const Streams &s, Result &r)
{
    r.err = drain(s.harness.err.get());
    r.out_read = s.harness.out.valid();
    if (r.out_read) {
        r.out = drain(s.harness.out.get(), &r.records);
    }
    if (s.one_record && r.records != 1) {
        r.fault = "the line came as " + std::to_string(r.records) + " records, not one";
    }
    int left = 0;
    if (s.unread > 0 && (ioctl(s.harness.in.get(), FIONREAD, &left) != 0 || left != static_cast<int>(s.unread))) {
        r.fault = "standard input was read";
    }
}

// Runs COMMAND, vecsum, as the row says.
Result run(const std::vector<std::string> &command, const Row &row)
{
    Result r;
    Streams s;
    std::vector<std::string> args = arguments(command, row.args);
    const std::vector<char *> argv = pointers(args);
    std::vector<std::string> env = environment(row.env);
    const std::vector<char *> envp = pointers(env);

    std::tie(s.harness.err, s.child.err) = make_pipe();
    r.fault = s.child.err.valid() ? open_input(row.in, s) : "pipe";
    if (r.fault.empty()) {
        r.fault = open_output(row.out, s);
    }
    if (r.fault.empty()) {
        r.fault = make_dir(row.dir, s);
    }
    if (!r.fault.empty()) {
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        become(row, s, argv.data(), envp.data());
    }
    s.child = Ends{};
    if (pid < 0) {
        r.fault = "fork";
        return r;
    }
    if (!wait_for(pid, r.status, hang_limit_seconds)) {
        r.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
    }
    collect(s, r);
    if (row.filter != Filter::None && WIFEXITED(r.status) && WEXITSTATUS(r.status) == no_seccomp) {
        r.fault = skip_prefix + std::string("this system has no seccomp call (") + std::strerror(ENOSYS) + ")";
    }
    return r;
}

// S in quotes, each byte that is not printable as \xNN.
std::string shown(const std::string &s)
{
    std::string v = "\"";
    for (const char c : s) {
        char hex[sizeof "\\xff"];
        (void)std::snprintf(hex, sizeof hex, std::isprint(static_cast<unsigned char>(c)) != 0 ? "%c" : "\\x%02x",
                            static_cast<unsigned char>(c));
        v += hex;
    }
    return v + "\"";
}

std::string expected_ending(End end)
{
    switch (end) {
    case End::Exit0: return "exit status 0";
    case End::Exit1: return "exit status 1";
    case End::Sigpipe: return killed_by_signal(SIGPIPE);
    case End::Sigxfsz: return killed_by_signal(SIGXFSZ);
    }
    return "?";
}

// musl's words for the errors that the rows expect: the harness is built
// with the system's C library, whose words strerror gives.
const char *musl_strerror(int error)
{
    switch (error) {
    case EBADF: return "Bad file descriptor";
    case EDQUOT: return "Quota exceeded";
    case EFBIG: return "File too large";
    case EIO: return "I/O error";
    case ENOSPC: return "No space left on device";
    case EPIPE: return "Broken pipe";
    default: return "(an error that no row expects)";
    }
}

// Whether vecsum is linked against musl (--musl), whose words its errors
// are in, rather than the system's C library, which is the harness's own.
bool musl = false;

// The diagnostic for ERROR, in the words of the C library that vecsum was
// built with.
std::string write_error(int error)
{
    if (error == 0) {
        return "";
    }
    return std::string("vecsum: write error: ") + (musl ? musl_strerror(error) : std::strerror(error)) + "\n";
}

// Returns the ways in which the run differs from what the row expects.
std::string differences(const Row &row, const Result &r)
{
    std::string d;
    if (!r.fault.empty()) {
        d += "  " + r.fault + "\n";
    }
    if (r.out_read && r.out != row.expect.out) {
        d += "  stdout " + shown(r.out) + ", expected " + shown(row.expect.out) + "\n";
    }
    const std::string err = write_error(row.expect.error);
    if (r.err != err) {
        d += "  stderr " + shown(r.err) + ", expected " + shown(err) + "\n";
    }
    if (ending(r.status) != expected_ending(row.expect.end)) {
        d += "  " + ending(r.status) + ", expected " + expected_ending(row.expect.end) + "\n";
    }
    return d;
}

// Runs the rows named ROW (all where it is empty) against COMMAND and prints
// the result of each.
int run_rows(const std::string &name, const std::vector<std::string> &command, bool emulated)
{
    int ran = 0;
    int failed = 0;
    for (const Row &row : rows()) {
        if (!name.empty() && name != row.name) {
            continue;
        }
        if (row.filter != Filter::None && (emulated || !filters_here)) {
            (void)std::printf("skipped - %s: no seccomp filter %s\n", row.name,
                              emulated ? "under an emulator" : "is written for this architecture");
            continue;
        }
        const Result r = run(command, row);
        if (r.fault.rfind(skip_prefix, 0) == 0) {
            (void)std::printf("skipped - %s: %s\n", row.name, r.fault.c_str() + std::strlen(skip_prefix));
            continue;
        }
        const std::string d = differences(row, r);
        (void)std::printf("%s - %s\n%s", d.empty() ? "ok" : "not ok", row.name, d.c_str());
        ++ran;
        failed += d.empty() ? 0 : 1;
    }
    if (failed > 0) {
        return 1;
    }
    return ran == 0 ? skipped : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string filter = "--gtest_filter=vecsum.";
    std::vector<std::string> command;
    std::string name;
    bool emulated = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--gtest_list_tests") {
            (void)std::printf("vecsum.\n");
            for (const Row &row : rows()) {
                (void)std::printf("  %s\n", row.name);
            }
            return 0;
        }
        if (word.compare(0, filter.size(), filter) == 0) {
            name = word.substr(filter.size());
        } else if (word == "--musl") {
            musl = true;
        } else if (word.compare(0, sizeof "--via=" - 1, "--via=") == 0) {
            command.push_back(word.substr(sizeof "--via=" - 1));
            emulated = true;
        } else if (word != "--gtest_also_run_disabled_tests") {
            command.push_back(word);
        }
    }
    if (command.empty() || command.back().compare(0, 1, "/") != 0) {
        (void)std::fputs("usage: vecsum_cases [--musl] [--via=WORD]... /PATH/TO/VECSUM [--gtest_filter=vecsum.ROW]\n",
                         stderr);
        return 2;
    }
    // Keep 0, 1 and 2 taken, so that no pipe made for a child lands on them.
    int fd = 0;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd > 2) {
        (void)close(fd);
    }
    return run_rows(name, command, emulated);
}
