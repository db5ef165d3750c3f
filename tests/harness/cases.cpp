// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum as a real process once per row of the table (rows.cpp), with
// its standard streams, arguments, environment, signal dispositions and a
// seccomp filter set up as the row says, and checks the exact bytes on
// standard output, the exact bytes on standard error and how it ended.
//
// A row's labels say where it cannot run, and there it is skipped, with
// status 77: needs-seccomp where seccomp filters cannot be installed (as
// under qemu-user), static-only where vecsum is linked dynamically, and
// native-only where vecsum runs in an emulator. See command-line.cpp for
// the usage.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "command-line.h"
#include "elf-file.h"
#include "maps.h"
#include "process.h"
#include "rows.h"
#include "seccomp.h"
#include "setup.h"

namespace {

const int hang_limit_seconds = 10;
// Exit statuses of the harness's child when it could not become vecsum.
const int set_up_failed = 126;
const int exec_failed = 127;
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
    // cppcheck-suppress constParameterReference
    std::transform(words.begin(), words.end(), std::back_inserter(v), [](std::string &w) { return w.data(); });
    v.push_back(nullptr);
    return v;
}

// In the child: becomes vecsum, set up as the row says; the filter comes
// last, so that it sees vecsum's calls and almost none of the harness's.
[[noreturn]] void become(const Row &row, const Streams &s, const FilterSetUp &filter, char *const argv[],
                         char *const envp[])
{
    if (!enter(row, s)) {
        _exit(set_up_failed);
    }
    if (row.filter != Filter::None && !install(filter.program, filter.holds_exit, s.child.listener)) {
        (void)dprintf(2, "seccomp: %s\n", std::strerror(errno));
        _exit(set_up_failed);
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
    const FilterSetUp filter = set_up(row.filter, argv[0]);
    std::vector<std::string> env = environment(row.env, filter.stops_processes);
    const std::vector<char *> envp = pointers(env);

    std::tie(s.harness.err, s.child.err) = make_pipe();
    r.fault = s.child.err.valid() ? open_input(row.in, s) : "pipe";
    if (r.fault.empty()) {
        r.fault = open_output(row.out, s);
    }
    if (r.fault.empty()) {
        r.fault = make_dir(row.dir, s);
    }
    if (r.fault.empty() && filter.holds_exit) {
        std::tie(s.harness.listener, s.child.listener) = make_socket_pair();
        r.fault = s.child.listener.valid() ? "" : "socketpair";
    }
    if (!r.fault.empty()) {
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        become(row, s, filter, argv.data(), envp.data());
    }
    s.child = Ends{};
    if (pid < 0) {
        r.fault = "fork";
        return r;
    }
    if (filter.holds_exit) {
        r.fault = hold_at_exit(pid, s.harness.listener, hang_limit_seconds, relro_fault);
    }
    if (!wait_for(pid, r.status, hang_limit_seconds)) {
        r.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
    }
    collect(s, r);
    return r;
}

std::string shown(const std::string &s)
{
    std::string v = "\"";
    for (const char c : s) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch == '\n') {
            v += "\\n";
        } else if (std::isprint(ch) == 0 || ch == '"' || ch == '\\') {
            char hex[sizeof "\\xff"];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            v += hex;
        } else {
            v += static_cast<char>(ch);
        }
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

// The diagnostic for ERROR, in the words of the C library that vecsum was
// built with: musl, or the system's, which is the harness's own.
std::string write_error(int error)
{
    if (error == 0) {
        return "";
    }
    const bool musl = VECSUM_LIBC_MUSL;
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

// A row's CTest labels: where its set-up cannot work.
const char *labels(const Row &row)
{
    return set_up(row.filter).labels;
}

// Prints each row's name and labels, a tab between, for CMake to register.
int list_rows()
{
    for (const Row &row : rows()) {
        (void)std::printf("%s\t%s\n", row.name, labels(row));
    }
    return 0;
}

// Whether NAMES are the table's rows, in order.
int check_rows(const std::vector<std::string> &names)
{
    std::size_t i = 0;
    for (const Row &row : rows()) {
        if (i == names.size() || names[i] != row.name) {
            (void)std::fprintf(stderr, "vecsum_cases: row \"%s\" is not among the tests\n", row.name);
            return 1;
        }
        ++i;
    }
    if (i != names.size()) {
        (void)std::fprintf(stderr, "vecsum_cases: \"%s\" is not a row\n", names[i].c_str());
        return 1;
    }
    return 0;
}

// Prints the program headers of PATH, one a line: the type (where the
// harness looks for it), the offset, the address and the size in memory.
int print_segments(const std::string &path)
{
    const std::vector<Segment> segments = program_headers(path);
    for (const Segment &s : segments) {
        const char *type = s.type == PT_LOAD        ? "LOAD"
                           : s.type == PT_INTERP    ? "INTERP"
                           : s.type == PT_GNU_RELRO ? "GNU_RELRO"
                                                    : "other";
        (void)std::printf("%s %#llx %#llx %#llx\n", type, static_cast<unsigned long long>(s.offset),
                          static_cast<unsigned long long>(s.vaddr), static_cast<unsigned long long>(s.memsz));
    }
    return segments.empty() ? 1 : 0;
}

// Why ROW cannot run here, from its labels; "" where it can.
std::string unrunnable(const Row &row, const Options &o, const std::string &no_seccomp)
{
    const std::string words = std::string(" ") + labels(row) + " ";
    const auto has = [&words](const char *label) {
        return words.find(std::string(" ") + label + " ") != std::string::npos;
    };
    if (has("native-only") && !o.via.empty()) {
        return "vecsum runs in an emulator, whose own calls the filter would see";
    }
    if (has("static-only") && !static_executable(o.program)) {
        return "vecsum is linked dynamically, and its loader opens the libraries";
    }
    if (has("needs-seccomp") && !no_seccomp.empty()) {
        return no_seccomp;
    }
    return "";
}

// Runs the rows that O selects against COMMAND and prints one result each.
int run_rows(const Options &o, const std::vector<std::string> &command)
{
    const std::string no_seccomp = seccomp_unavailable();
    int passed = 0;
    int failed = 0;
    int skips = 0;
    for (const Row &row : rows()) {
        if (!o.row.empty() && o.row != row.name) {
            continue;
        }
        const std::string why = unrunnable(row, o, no_seccomp);
        if (!why.empty()) {
            (void)std::printf("skipped - %s: %s\n", row.name, why.c_str());
            ++skips;
            continue;
        }
        const std::string d = differences(row, run(command, row));
        (void)std::printf("%s - %s\n%s", d.empty() ? "ok" : "not ok", row.name, d.c_str());
        if (d.empty()) {
            ++passed;
        } else {
            ++failed;
        }
    }
    if (passed + failed + skips == 0) {
        (void)std::fprintf(stderr, "vecsum_cases: no row is named %s\n", o.row.c_str());
        return 2;
    }
    (void)std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skips);
    if (failed > 0) {
        return 1;
    }
    return passed == 0 ? skipped : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse({argv + 1, argv + argc}, o)) {
        (void)std::fputs(usage, stderr);
        return 2;
    }
    if (o.mode == Options::Mode::List) {
        return list_rows();
    }
    if (o.mode == Options::Mode::Rows) {
        return check_rows(o.names);
    }
    if (o.mode == Options::Mode::Segments) {
        return print_segments(o.program);
    }
    std::vector<std::string> vecsum;
    const std::string error = command(o, vecsum);
    if (!error.empty()) {
        (void)std::fprintf(stderr, "vecsum_cases: %s\n", error.c_str());
        return 2;
    }
    // Keep 0, 1 and 2 taken, so that no pipe made for a child lands on them.
    int fd = 0;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd > 2) {
        (void)close(fd);
    }
    return run_rows(o, vecsum);
}
