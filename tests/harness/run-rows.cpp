// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Runs vecsum as a real process for each row of tests/rows.cpp, set up as
// the row says, and checks the exact bytes on standard output and standard
// error and how it ended; as gtest_discover_tests asks, one row or all. A
// row that this machine cannot set up is skipped, saying why.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "rows.h"

namespace {

const int child_failed = 126;                  // the harness's child could not become vecsum
const int no_seccomp = 125;                    // no seccomp call, as under qemu-user
const int skipped = 77;                        // the harness's own, where no row could run here
constexpr const char *skip_prefix = "skip: ";  // begins a fault that this machine causes

// A descriptor and its one owner, which closes it; -1 where there is none.
struct Fd {
    int fd = -1;
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Fd()
    {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
};

// A close-on-exec pipe, or Out::Seqpacket's socket pair: READER gets the side read.
Fd make_pipe(Fd &reader, bool seqpacket = false)
{
    int pair[2] = {-1, -1};
    (void)(seqpacket ? socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) : pipe2(pair, O_CLOEXEC));
    reader = Fd{pair[0]};
    return {pair[1]};
}

// Out::Terminal, in raw mode: HARNESS gets the harness's side.
Fd make_terminal(Fd &harness)
{
    harness = Fd{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (harness.fd < 0 || grantpt(harness.fd) != 0 || unlockpt(harness.fd) != 0) {
        return {};
    }
    Fd child{open(ptsname(harness.fd), O_RDWR | O_NOCTTY | O_CLOEXEC)};
    termios t{};
    if (child.fd < 0 || tcgetattr(child.fd, &t) != 0) {
        return {};
    }
    cfmakeraw(&t);
    return {tcsetattr(child.fd, TCSANOW, &t) == 0 ? std::exchange(child.fd, -1) : -1};
}

// A template for mkstemp and mkdtemp: NAME-XXXXXX in TMPDIR, or in /tmp where it is unset or empty.
std::string temporary(const char *name)
{
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
}

// READS, where given, counts the reads that returned data.
std::string read_all(int fd, int *reads = nullptr)
{
    std::string s;
    char buf[BUFSIZ];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        s.append(buf, static_cast<std::size_t>(n));
        if (reads != nullptr) {
            ++*reads;
        }
    }
    return s;
}

std::string how_it_ended(int status)
{
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// The low half of close's one argument.
const std::size_t descriptor = offsetof(seccomp_data, args) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

// Row::close_fails, in classic BPF: every other call jumps to the end, where
// all are allowed. vecsum makes only the calls of the harness's architecture.
const sock_filter close_fails[] = {
    {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
    {BPF_JMP | BPF_JEQ | BPF_K, 0, 3, __NR_close},
    {BPF_LD | BPF_W | BPF_ABS, 0, 0, descriptor},
    {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 1},
    {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EDQUOT},
    {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
};

const char unread_bytes[] = "must stay unread\n";

// One side's descriptors: the child's become 0, 1 and 2; the harness's are read back or held open.
struct Ends {
    Fd in, out, err;
};

// Close-on-exec, so that the child keeps only 0, 1 and 2. Returns what went
// wrong, or "", or where this machine cannot give it, skip_prefix and why.
std::string open_streams(const Row &row, Ends &child, Ends &harness)
{
    Fd gone;  // the side of Out::Broken and Out::HungUp that is closed before the fork
    child.err = make_pipe(harness.err);
    if (child.err.fd < 0) {
        return "pipe";
    }
    switch (row.in) {
    case In::DevNull: child.in = Fd{open("/dev/null", O_RDONLY | O_CLOEXEC)}; break;
    case In::Closed: break;
    case In::Silent: harness.in = make_pipe(child.in); break;
    case In::Unread:
        harness.in = make_pipe(child.in);
        if (write(harness.in.fd, unread_bytes, sizeof unread_bytes - 1) != sizeof unread_bytes - 1) {
            return "filling the standard input pipe";
        }
        break;
    }
    if (child.in.fd < 0 && row.in != In::Closed) {
        return "opening standard input";
    }
    std::string file_name = temporary("vecsum-out");
    switch (row.out) {
    case Out::Pipe: child.out = make_pipe(harness.out); break;
    case Out::File:
    case Out::OverLimit:
        // Read back from the start through a descriptor of its own; the name goes at once.
        child.out = Fd{mkostemp(file_name.data(), O_CLOEXEC)};
        if (child.out.fd >= 0) {
            harness.out = Fd{open(file_name.c_str(), O_RDONLY | O_CLOEXEC)};
            (void)unlink(file_name.c_str());
        }
        if (harness.out.fd < 0) {
            return "opening a regular file";
        }
        break;
    case Out::Terminal: child.out = make_terminal(harness.out); break;
    case Out::HungUp: child.out = make_terminal(gone); break;
    case Out::DevFull: child.out = Fd{open("/dev/full", O_WRONLY | O_CLOEXEC)}; break;
    case Out::Closed: return "";
    case Out::Broken: child.out = make_pipe(gone); break;
    case Out::Seqpacket: child.out = make_pipe(harness.out, true); break;
    }
    if (child.out.fd < 0 && (row.out == Out::Terminal || row.out == Out::HungUp)) {
        return skip_prefix + std::string("no pseudo-terminal can be opened here (") + std::strerror(errno) + ")";
    }
    return child.out.fd >= 0 ? "" : "opening standard output";
}

bool dup_or_close(const Fd &from, int target)
{
    if (from.fd < 0) {
        (void)close(target);
        return true;
    }
    return dup2(from.fd, target) == target;
}

struct Result {
    std::optional<std::string> out;  // where standard output can be read back
    std::string err;
    int status = 0;
    std::string fault;  // the harness's own trouble
};

std::vector<char *> pointers(std::vector<std::string> &words)
{
    std::vector<char *> v(words.size() + 1, nullptr);
    std::ranges::transform(words, v.begin(), [](std::string &word) { return word.data(); });
    return v;
}

// In the child: set up as the row says, then exec vecsum; the filter comes
// last, so that it sees vecsum's calls and almost none of the harness's.
[[noreturn]] void exec_vecsum(const Row &row, const Ends &child, char *const argv[], char *const envp[])
{
    std::string dir = temporary("vecsum-cwd");
    if (row.cwd_removed && (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0 || rmdir(dir.c_str()) != 0)) {
        _exit(child_failed);
    }
    const rlimit no_file_size{0, RLIM_INFINITY};
    if (row.out == Out::OverLimit && setrlimit(RLIMIT_FSIZE, &no_file_size) != 0) {
        _exit(child_failed);
    }
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto disposition = row.signals_ignored ? SIG_IGN : SIG_DFL;
    (void)signal(SIGPIPE, disposition);
    (void)signal(SIGXFSZ, disposition);
    if (!dup_or_close(child.err, 2) || !dup_or_close(child.in, 0) || !dup_or_close(child.out, 1)) {
        _exit(child_failed);
    }
    sock_fprog fprog{std::size(close_fails), const_cast<sock_filter *>(close_fails)};
    if (row.close_fails && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) != 0)) {
        const int error = errno;
        (void)dprintf(2, "seccomp: %s\n", std::strerror(error));
        _exit(error == ENOSYS ? no_seccomp : child_failed);
    }
    execve(argv[0], argv, envp);
    (void)dprintf(2, "exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(child_failed);
}

// ARGS: vecsum's command.
Result run(std::vector<std::string> args, const Row &row)
{
    Result r;
    Ends child;
    Ends harness;
    args.insert(args.end(), row.args.begin(), row.args.end());
    const std::vector<char *> argv = pointers(args);
    std::vector<std::string> env;
    for (const std::string &word : row.env) {
        const char *value = std::getenv(word.c_str());
        if (word.find('=') != std::string::npos) {
            env.push_back(word);
        } else if (value != nullptr) {
            env.push_back(word + "=" + value);
        }
    }
    const std::vector<char *> envp = pointers(env);

    r.fault = open_streams(row, child, harness);
    if (!r.fault.empty()) {
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        exec_vecsum(row, child, argv.data(), envp.data());
    }
    child = Ends{};
    if (pid < 0) {
        r.fault = "fork";
        return r;
    }
    // Standard input stays open meanwhile: a program that read it would wait
    // for ever, which ctest's timeout fails.
    (void)waitpid(pid, &r.status, 0);
    r.err = read_all(harness.err.fd);
    int records = 0;  // reads that returned data: one per record on a socket
    if (harness.out.fd >= 0) {
        r.out = read_all(harness.out.fd, &records);
    }
    if (row.out == Out::Seqpacket && records != 1) {
        r.fault = "the line came as " + std::to_string(records) + " records, not one";
    }
    int left = 0;
    if (row.in == In::Unread &&
        (ioctl(harness.in.fd, FIONREAD, &left) != 0 || left != static_cast<int>(sizeof unread_bytes - 1))) {
        r.fault = "standard input was read";
    }
    if (row.close_fails && WIFEXITED(r.status) && WEXITSTATUS(r.status) == no_seccomp) {
        r.fault = skip_prefix + std::string("this system has no seccomp call (") + std::strerror(ENOSYS) + ")";
    }
    return r;
}

std::string quoted(const std::string &s)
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

// --musl: vecsum is linked against musl, not the harness's C library, whose words
// strerror gives; of the errors that the rows expect, musl words two its own way.
bool musl = false;

std::string differences(const Row &row, const Result &r)
{
    std::string d;
    if (!r.fault.empty()) {
        d += "  " + r.fault + "\n";
    }
    if (r.out && *r.out != row.expect.out) {
        d += "  stdout " + quoted(*r.out) + ", expected " + quoted(row.expect.out) + "\n";
    }
    const int error = row.expect.error;
    const char *words = std::strerror(error);
    if (musl && error == EDQUOT) {
        words = "Quota exceeded";
    } else if (musl && error == EIO) {
        words = "I/O error";
    }
    const std::string err = error == 0 ? "" : std::string("vecsum: write error: ") + words + "\n";
    if (r.err != err) {
        d += "  stderr " + quoted(r.err) + ", expected " + quoted(err) + "\n";
    }
    if (r.status != static_cast<int>(row.expect.end)) {
        d += "  " + how_it_ended(r.status) + ", expected " + how_it_ended(static_cast<int>(row.expect.end)) + "\n";
    }
    return d;
}

// NAME: the row to run, or "" for all.
int run_rows(const std::string &name, const std::vector<std::string> &command)
{
    int ran = 0;
    int failed = 0;
    for (const Row &row : rows()) {
        if (!name.empty() && name != row.name) {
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
    return failed > 0 ? 1 : ran == 0 ? skipped : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string filter = "--gtest_filter=vecsum.";
    std::vector<std::string> command;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--gtest_list_tests") {
            (void)std::printf("vecsum.\n");
            for (const Row &row : rows()) {
                (void)std::printf("  %s\n", row.name);
            }
            return 0;
        }
        if (word.starts_with(filter)) {
            name = word.substr(filter.size());
        } else if (word == "--musl") {
            musl = true;
        } else if (word != "--gtest_also_run_disabled_tests") {
            command.push_back(word);
        }
    }
    if (command.empty() || !command.back().starts_with("/")) {
        (void)std::fputs("usage: vecsum_rows [--musl] [EMULATOR]... /PATH/TO/VECSUM [--gtest_filter=vecsum.ROW]\n",
                         stderr);
        return 2;
    }
    // Keep 0, 1 and 2 taken, so that no pipe made for a child lands on them.
    int fd = 0;
    while ((fd = open("/dev/null", O_RDWR | O_CLOEXEC)) >= 0 && fd <= 2) {
    }
    return run_rows(name, command);
}
