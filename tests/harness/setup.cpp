// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "setup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Filled into the pipe for In::Unread without its terminating NUL: sizeof gives 18, so 17 bytes
// are written and s.unread is 17.
const char unread_bytes[] = "must stay unread\n";
// Copies of "argument" that Args::Thousands appends; at 9 bytes each with the NUL, they add 90,000
// bytes of strings to the command line.
const std::size_t thousands = 10000;
// See Env::ForeignLocale.
// clang-format off
const char *const foreign_environment[] = {
    "LANG=tr_TR.UTF-8",
    "LC_ALL=ar_SA.UTF-8",
    "LANGUAGE=tr:ar",
    "TZ=Pacific/Chatham",
    "POSIXLY_CORRECT=1",
    "TERM=dumb",
    "COLUMNS=1",
    "HOME=/nonexistent",
    "PATH=/nonexistent",
    "TMPDIR=/nonexistent",
};
// clang-format on
const char *const passed_through[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// In the child: put FROM on TARGET, or close TARGET where there is none.
bool place(const Fd &from, int target)
{
    // An Fd left empty asks for a closed stream: In::Closed and Out::Closed return before they
    // open anything. The result of close is dropped because a target that is already closed is
    // just as good.
    if (!from.valid()) {
        (void)close(target);
        return true;
    }
    return dup2(from.get(), target) == target;
}

}  // namespace

// Every descriptor made here is close-on-exec: the child keeps only 0, 1, 2.
std::string open_input(In in, Streams &s)
{
    switch (in) {
    case In::DevNull: s.child.in = Fd(open("/dev/null", O_RDONLY | O_CLOEXEC)); break;
    // Returns before the validity check at the end, which would take the empty descriptor for a
    // failure.
    case In::Closed: return "";
    // The harness holds the write end open and sends nothing, so a read by the child would block
    // instead of seeing end of file.
    case In::Silent: std::tie(s.child.in, s.harness.in) = make_pipe(); break;
    case In::Unread:
        s.unread = sizeof unread_bytes - 1;
        std::tie(s.child.in, s.harness.in) = make_pipe();
        if (!s.harness.in.valid() ||
            write(s.harness.in.get(), unread_bytes, s.unread) != static_cast<ssize_t>(s.unread)) {
            return "filling the standard input pipe";
        }
        break;
    }
    return s.child.in.valid() ? "" : "opening standard input";
}

// Where the harness keeps a side to read, standard output is checked.
std::string open_output(Out out, Streams &s)
{
    std::string file_name = temporary("vecsum-out");
    switch (out) {
    case Out::Pipe: std::tie(s.harness.out, s.child.out) = make_pipe(); break;
    // Only notes the limit here; enter applies it in the child, so the harness can still write
    // files of its own.
    case Out::OverLimit: s.no_file_size = true; [[fallthrough]];
    case Out::File:
        // Read back through a descriptor of its own, from the start; the
        // name goes at once.
        s.child.out = Fd(mkostemp(file_name.data(), O_CLOEXEC));
        if (s.child.out.valid()) {
            s.harness.out = Fd(open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
            (void)unlink(file_name.c_str());
        }
        // This one test covers both opens, since the harness's side stays empty when mkostemp
        // fails too.
        if (!s.harness.out.valid()) {
            return "opening a regular file";
        }
        break;
    case Out::Terminal: std::tie(s.harness.out, s.child.out) = make_terminal(); break;
    // Only the child's side is kept. The harness's side dies with the temporary pair at the end of
    // this statement, which hangs the terminal up before the child starts.
    case Out::HungUp: s.child.out = make_terminal().second; break;
    case Out::DevFull: s.child.out = Fd(open("/dev/full", O_WRONLY | O_CLOEXEC)); break;
    case Out::Closed: return "";
    // The read end closes with the temporary pair, so the first write meets a pipe with no reader:
    // EPIPE, or death by SIGPIPE.
    case Out::Broken: s.child.out = make_pipe().second; break;
    case Out::Packets:
        s.one_record = true;
        std::tie(s.harness.out, s.child.out) = make_socket_pair();
        break;
    }
    if (!s.child.out.valid() && (out == Out::Terminal || out == Out::HungUp)) {
        return skip_prefix + std::string("no pseudo-terminal can be opened here (") + std::strerror(errno) + ")";
    }
    return s.child.out.valid() ? "" : "opening standard output";
}

// mkdtemp writes the final name into s.removed_dir in place, and enter reads it from there.
// Dir::Kept leaves it empty, which enter takes as no change of directory.
std::string make_dir(Dir dir, Streams &s)
{
    if (dir == Dir::Kept) {
        return "";
    }
    s.removed_dir = temporary("vecsum-cwd");
    return mkdtemp(s.removed_dir.data()) != nullptr ? "" : "mkdtemp";
}

std::vector<std::string> arguments(const std::vector<std::string> &command, Args args)
{
    std::vector<std::string> v = command;
    switch (args) {
    case Args::None: break;
    case Args::Help: v.emplace_back("--help"); break;
    case Args::ParserTraps: v.insert(v.end(), {"--help", "", "-", "\xff", "-x", "--", "%d%n%s", "--version"}); break;
    case Args::Thousands: v.insert(v.end(), thousands, "argument"); break;
    }
    return v;
}

std::vector<std::string> environment(Env env)
{
    std::vector<std::string> v;
    switch (env) {
    case Env::ForeignLocale:
        v.assign(std::begin(foreign_environment), std::end(foreign_environment));
        for (const char *name : passed_through) {
            // A variable that is unset is left out; one set to nothing is still passed, as
            // "NAME=".
            if (const char *value = std::getenv(name)) {
                v.push_back(std::string(name) + "=" + value);
            }
        }
        break;
    case Env::Empty: break;
    }
    return v;
}

bool enter(const Row &row, const Streams &s)
{
    // The child enters the directory before removing it, so it goes on running in one that no
    // longer has a name.
    if (!s.removed_dir.empty() && (chdir(s.removed_dir.c_str()) != 0 || rmdir(s.removed_dir.c_str()) != 0)) {
        return false;
    }
    const rlimit no_file_size{0, RLIM_INFINITY};
    if (s.no_file_size && setrlimit(RLIMIT_FSIZE, &no_file_size) != 0) {
        return false;
    }
    // The signal mask and ignored signals survive execve, so both are set outright; otherwise
    // whatever the harness inherited would decide how a row ends.
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto disposition = row.signals == Signals::Ignored ? SIG_IGN : SIG_DFL;
    (void)signal(SIGPIPE, disposition);
    (void)signal(SIGXFSZ, disposition);
    return place(s.child.err, 2) && place(s.child.in, 0) && place(s.child.out, 1);
}
