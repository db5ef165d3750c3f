// Runs vecsum as a real process once per row of the table below, with its
// standard streams, arguments, environment, signal dispositions and a seccomp
// filter set up as the row says, and checks the exact bytes on standard
// output, the exact bytes on standard error and how the process ended.
//
// usage: vecsum_cases [--row=NAME] [--via=WORD]... PATH-TO-VECSUM
//            runs every row, or the one named; the --via words, an emulator
//            and its arguments, come before vecsum on its command line
//        vecsum_cases --rows NAME...
//            checks that the NAMEs are the table's rows, in order
// A row's labels say where it cannot run, and there it is skipped, with
// status 77: needs-seccomp where seccomp filters cannot be installed (as
// under qemu-user), static-only where vecsum is linked dynamically, and
// native-only where vecsum runs in an emulator.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// line: what a run that succeeds prints, from tests/expected-line.
#include "expected-line.h"

namespace {

// Help and Version: that one word alone, as a user would try it. Odd: --help
// first, then words a parser could trip on.
enum class Args { None, Help, Version, Odd, Thousands };
// Unread: a pipe that holds bytes and stays open; they must all be left there.
enum class In { DevNull, Closed, Silent, Unread };
// Terminal: a pseudo-terminal in raw mode, so the stream is line-buffered and
// every byte arrives as written; HungUp: one whose other side has gone.
// Packets: a SOCK_SEQPACKET socket, where each system call is one record.
// OverLimit: a regular file with the file-size limit at 0 bytes.
enum class Out { Pipe, File, Terminal, HungUp, DevFull, Closed, Broken, Packets, OverLimit };
// Odd: locale, language and time zone set to values a program could trip
// on, and nothing of the caller's but the sanitizers' options.
enum class Env { Odd, Empty };
enum class Dir { Kept, Removed };
// Ignored: SIGPIPE and SIGXFSZ, so that the writes fail instead.
enum class Signals { Default, Ignored };
// A seccomp filter that the child installs just before it becomes vecsum.
// CloseFails: close(1) fails with EDQUOT, which no other row produces.
// NoFiles: any call that opens, creates, renames, links, removes or reads a
// file, or starts a process that could, ends the process with SIGSYS.
// NoChanges: the same for any call that creates a file, opens one for
// writing, truncates, renames, links or removes one, or starts a process;
// the reads and read-only opens that a dynamic loader makes go through. AtExit: the process is held at
// exit_group while the harness checks that its RELRO pages are read-only.
enum class Filter { None, CloseFails, NoFiles, NoChanges, AtExit };
enum class End { Exit0, Exit1, Sigpipe, Sigxfsz };

struct Expect {
    const char *out;  // checked where standard output can be read back
    int error;        // the errno of the one "write error" line, or 0 for none
    End end;
};

// The line is the one and only output of a run that succeeds.
constexpr Expect prints_line{line, 0, End::Exit0};

constexpr Expect killed_by(End signal)
{
    return {"", 0, signal};
}

constexpr Expect fails_with(int error)
{
    return {"", error, End::Exit1};
}

struct Case {
    const char *name;
    const char *labels;  // CTest's labels for the row, which tests/CMakeLists.txt reads from here
    Args args;
    In in;
    Out out;
    Env env;
    Dir dir;
    Signals signals;
    Filter filter;
    Expect expect;
};

// clang-format off
constexpr Case cases[] = {
    // name                                                    labels                                   args             stdin        stdout          env         cwd           signals           filter              expect
    {"prints the line with no arguments",                      "",                                      Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"ignores --help",                                         "",                                      Args::Help,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"ignores --version",                                      "",                                      Args::Version,   In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"ignores odd arguments",                                  "",                                      Args::Odd,       In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"ignores thousands of arguments",                         "",                                      Args::Thousands, In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"prints the line with standard input closed",             "",                                      Args::None,      In::Closed,  Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"ends at once when standard input never sends",           "",                                      Args::None,      In::Silent,  Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"leaves standard input unread",                           "",                                      Args::None,      In::Unread,  Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"opens, creates and reads no file, nor starts a process", "needs-seccomp static-only native-only", Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::NoFiles,    prints_line},
    {"creates or changes no file, nor starts a process",       "needs-seccomp native-only",             Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::NoChanges,  prints_line},
    {"writes the line into a regular file",                    "",                                      Args::None,      In::DevNull, Out::File,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"writes the line to a terminal",                          "",                                      Args::None,      In::DevNull, Out::Terminal,  Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"writes the line in one system call",                     "",                                      Args::None,      In::DevNull, Out::Packets,   Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"prints the line with an empty environment",              "",                                      Args::None,      In::DevNull, Out::Pipe,      Env::Empty, Dir::Kept,    Signals::Default, Filter::None,       prints_line},
    {"prints the line in a removed working directory",         "",                                      Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Removed, Signals::Default, Filter::None,       prints_line},
    {"keeps its RELRO pages read-only to the end",             "needs-seccomp native-only",             Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::AtExit,     prints_line},
    {"reports a full standard output",                         "",                                      Args::None,      In::DevNull, Out::DevFull,   Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       fails_with(ENOSPC)},
    {"reports a terminal that hung up",                        "",                                      Args::None,      In::DevNull, Out::HungUp,    Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       fails_with(EIO)},
    {"reports a closed standard output",                       "",                                      Args::None,      In::DevNull, Out::Closed,    Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       fails_with(EBADF)},
    {"reports a broken pipe when SIGPIPE is ignored",          "",                                      Args::None,      In::DevNull, Out::Broken,    Env::Odd,   Dir::Kept,    Signals::Ignored, Filter::None,       fails_with(EPIPE)},
    {"dies of SIGPIPE on a broken pipe by default",            "",                                      Args::None,      In::DevNull, Out::Broken,    Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       killed_by(End::Sigpipe)},
    {"reports the file-size limit when SIGXFSZ is ignored",    "",                                      Args::None,      In::DevNull, Out::OverLimit, Env::Odd,   Dir::Kept,    Signals::Ignored, Filter::None,       fails_with(EFBIG)},
    {"dies of SIGXFSZ past the file-size limit by default",    "",                                      Args::None,      In::DevNull, Out::OverLimit, Env::Odd,   Dir::Kept,    Signals::Default, Filter::None,       killed_by(End::Sigxfsz)},
    {"reports a close that fails",                             "needs-seccomp",                         Args::None,      In::DevNull, Out::Pipe,      Env::Odd,   Dir::Kept,    Signals::Default, Filter::CloseFails, {line, EDQUOT, End::Exit1}},
    {"reports the write, not the close, when both fail",       "needs-seccomp",                         Args::None,      In::DevNull, Out::DevFull,   Env::Odd,   Dir::Kept,    Signals::Default, Filter::CloseFails, fails_with(ENOSPC)},
};
// clang-format on

const char unread_bytes[] = "must stay unread\n";
const std::size_t thousands = 10000;
const int hang_limit_seconds = 10;
const int poll_milliseconds = 100;
// See Env::Odd.
const char *const odd_environment[] = {
    "LANG=tr_TR.UTF-8",
    "LC_ALL=ar_SA.UTF-8",
    "LANGUAGE=tr:ar",
    "LC_CTYPE=tr_TR.ISO-8859-9",
    "LC_NUMERIC=de_DE.UTF-8",
    "LC_MESSAGES=ja_JP.UTF-8",
    "TZ=Pacific/Chatham",
    "POSIXLY_CORRECT=1",
    "TERM=dumb",
    "COLUMNS=1",
    "HOME=/nonexistent",
    "PATH=/nonexistent",
    "TMPDIR=/nonexistent",
};
const char *const passed_through[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
// Exit statuses of the harness's child when it could not become vecsum.
const int set_up_failed = 126;
const int exec_failed = 127;
// The harness's own status where a row cannot run here.
const int skipped = 77;

// What the child is given, as pairs {reading end, writing end}: the child
// reads in[0] and writes out[1] and err[1]; -1 where there is none.
struct Streams {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    std::string out_path;        // where standard output is a named file
    int listener[2] = {-1, -1};  // a socket pair that brings the child's seccomp listener to the harness
};

struct Result {
    std::string out;
    int records = 0;  // reads that returned data: one per record on a socket
    std::string err;
    int status = 0;
    std::string fault;  // the harness's own trouble, or a hang
};

bool regular_file(Out out)
{
    return out == Out::File || out == Out::OverLimit;
}

bool readable(Out out)
{
    return out == Out::Pipe || out == Out::Terminal || out == Out::Packets || regular_file(out);
}

// The command line: the --via words, then vecsum and the row's arguments.
std::vector<std::string> arguments(const std::vector<std::string> &command, Args args)
{
    std::vector<std::string> v = command;
    if (args == Args::Help) {
        v.emplace_back("--help");
    } else if (args == Args::Odd) {
        v.insert(v.end(), {"--help", "", "-", "\xff", "-x", "--", "%d%n%s", "--version"});
    } else if (args == Args::Version) {
        v.emplace_back("--version");
    } else if (args == Args::Thousands) {
        v.insert(v.end(), thousands, "argument");
    }
    return v;
}

// NAME as found on PATH, as execvp would find it, or "" where it is not.
std::string on_path(const std::string &name)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char *path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string candidate = end > start ? dirs.substr(start, end - start) : ".";
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Reads FD to its end; READS, where given, counts the reads that returned data.
std::string drain(int fd, int *reads = nullptr)
{
    std::string s;
    char buf[BUFSIZ];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            s.append(buf, static_cast<std::size_t>(n));
            if (reads != nullptr) {
                ++*reads;
            }
        }
    }
    return s;
}

// Opens a pseudo-terminal in raw mode: pair[0] the reading side, pair[1] the
// side the child writes to.
void open_terminal(int pair[2])
{
    pair[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pair[0] < 0 || grantpt(pair[0]) != 0 || unlockpt(pair[0]) != 0) {
        return;
    }
    pair[1] = open(ptsname(pair[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (pair[1] >= 0 && tcgetattr(pair[1], &t) == 0) {
        cfmakeraw(&t);
        (void)tcsetattr(pair[1], TCSANOW, &t);
    }
}

// Every descriptor made here is close-on-exec: the child keeps only 0, 1, 2.
// Returns what went wrong, or "".
std::string open_input(In in, Streams &s)
{
    switch (in) {
    case In::DevNull: s.in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    case In::Closed: return "";
    case In::Silent:
        if (pipe2(s.in, O_CLOEXEC) != 0) {
            return "pipe";
        }
        break;
    case In::Unread:
        if (pipe2(s.in, O_CLOEXEC) != 0 ||
            write(s.in[1], unread_bytes, sizeof unread_bytes - 1) != sizeof unread_bytes - 1) {
            return "filling the standard input pipe";
        }
        break;
    }
    return s.in[0] < 0 ? "opening standard input" : "";
}

// A template for mkstemp and mkdtemp: NAME-XXXXXX in TMPDIR, or in /tmp.
std::string temporary(const char *name)
{
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
}

std::string open_output(Out out, Streams &s)
{
    std::string file_name = temporary("vecsum-out");
    switch (out) {
    case Out::Pipe:
        if (pipe2(s.out, O_CLOEXEC) != 0) {
            return "pipe";
        }
        break;
    case Out::File:
    case Out::OverLimit:
        s.out[1] = mkostemp(file_name.data(), O_CLOEXEC);
        s.out_path = file_name;
        break;
    case Out::Terminal: open_terminal(s.out); break;
    case Out::HungUp:
        open_terminal(s.out);
        (void)close(s.out[0]);
        s.out[0] = -1;
        break;
    case Out::DevFull:
        s.out_path = "/dev/full";
        s.out[1] = open(s.out_path.c_str(), O_WRONLY | O_CLOEXEC);
        break;
    case Out::Closed: return "";
    case Out::Broken:
        if (pipe2(s.out, O_CLOEXEC) != 0) {
            return "pipe";
        }
        (void)close(s.out[0]);
        s.out[0] = -1;
        break;
    case Out::Packets:
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, s.out) != 0) {
            return "socketpair";
        }
        break;
    }
    return s.out[1] < 0 ? "opening standard output" : "";
}

// The seccomp filters, in classic BPF. A call made for another architecture
// than the harness's own goes through.
#if defined(__x86_64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t native_architecture = AUDIT_ARCH_AARCH64;
#else
#define VECSUM_NO_SECCOMP_FILTERS  // none is written for this architecture
constexpr std::uint32_t native_architecture = 0;
#endif

// The calls that open, create, rename, link, remove or read a file, and those
// that start a process, which could. readlink is not among them: glibc's
// static start-up reads /proc/self/exe with it.
constexpr long file_calls[] = {
#ifdef __NR_open
    __NR_open,      __NR_creat,    __NR_mknod,  __NR_mkdir,   __NR_rename,  __NR_link,    __NR_symlink,   __NR_unlink,
#endif
#ifdef __NR_renameat
    __NR_renameat,
#endif
#ifdef __NR_fork
    __NR_fork,      __NR_vfork,
#endif
    __NR_clone,     __NR_clone3,   __NR_openat, __NR_openat2, __NR_mknodat, __NR_mkdirat, __NR_renameat2, __NR_linkat,
    __NR_symlinkat, __NR_unlinkat, __NR_read,   __NR_readv,   __NR_pread64, __NR_preadv,  __NR_preadv2,
};

// The calls that create, change or remove a file whatever their arguments,
// and those that start a process. execve goes through only where it is the
// harness's own (see program); openat2's flags are behind a pointer.
constexpr long change_calls[] = {
#ifdef __NR_open
    __NR_creat,     __NR_mknod,    __NR_mkdir,    __NR_rmdir,   __NR_rename,  __NR_link,    __NR_symlink,   __NR_unlink,
#endif
#ifdef __NR_renameat
    __NR_renameat,
#endif
#ifdef __NR_fork
    __NR_fork,      __NR_vfork,
#endif
    __NR_clone,     __NR_clone3,   __NR_execveat, __NR_openat2, __NR_mknodat, __NR_mkdirat, __NR_renameat2, __NR_linkat,
    __NR_symlinkat, __NR_unlinkat, __NR_truncate,
};

// The opens that can create or change a file: by the flags, the call's
// argument INDEX.
struct Open {
    long call;
    std::uint32_t index;
};
constexpr Open opens[] = {
#ifdef __NR_open
    {__NR_open, 1},
#endif
    {__NR_openat, 2},
};
constexpr std::uint32_t changing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

using Program = std::vector<sock_filter>;

sock_filter statement(std::uint16_t code, std::uint32_t k)
{
    return {code, 0, 0, k};
}

sock_filter load(std::size_t offset)
{
    return statement(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset));
}

// Goes on with the next instruction where the value loaded is K, and jumps
// over SKIP instructions where it is not.
sock_filter if_equal(long k, std::uint8_t skip)
{
    return {BPF_JMP | BPF_JEQ | BPF_K, 0, skip, static_cast<std::uint32_t>(k)};
}

// Goes on with the next instruction where the value loaded has any of BITS,
// and jumps over SKIP instructions where it has none.
sock_filter if_any(std::uint32_t bits, std::uint8_t skip)
{
    return {BPF_JMP | BPF_JSET | BPF_K, 0, skip, bits};
}

// Loads the low (or the high) half of the call's argument INDEX: both
// architectures are little-endian.
sock_filter argument(std::uint32_t index, bool high = false)
{
    return load(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * index + (high ? sizeof(std::uint32_t) : 0));
}

constexpr sock_filter kill_process{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS};
constexpr sock_filter allow{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};

// The program of FILTER, for a child that becomes vecsum with
// execve(PATH, ...).
Program program(Filter filter, const char *path = nullptr)
{
    // A call for a foreign architecture jumps to the end, where all are allowed.
    Program p = {load(offsetof(seccomp_data, arch)), if_equal(native_architecture, 0),
                 load(offsetof(seccomp_data, nr))};
    switch (filter) {
    case Filter::None: break;
    case Filter::CloseFails:
        p.insert(p.end(), {if_equal(__NR_close, 3), argument(0), if_equal(1, 1),
                           statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EDQUOT)});
        break;
    case Filter::NoFiles:
        for (const long call : file_calls) {
            p.insert(p.end(), {if_equal(call, 1), kill_process});
        }
        break;
    case Filter::NoChanges: {
        for (const long call : change_calls) {
            p.insert(p.end(), {if_equal(call, 1), kill_process});
        }
        for (const Open &open : opens) {
            p.insert(p.end(),
                     {if_equal(open.call, 4), argument(open.index), if_any(changing_flags, 1), kill_process, allow});
        }
        // The harness's own execve names the very string PATH. vecsum's
        // address space is new, so any execve of its own names another.
        const auto address = reinterpret_cast<std::uintptr_t>(path);
        const auto low = static_cast<std::uint32_t>(address);
        const auto high = static_cast<std::uint32_t>(address >> (CHAR_BIT * sizeof low));
        const Program own = {argument(0), if_equal(low, 3), argument(0, true), if_equal(high, 1), allow, kill_process};
        p.push_back(if_equal(__NR_execve, static_cast<std::uint8_t>(own.size())));
        p.insert(p.end(), own.begin(), own.end());
        break;
    }
    case Filter::AtExit:
        p.insert(p.end(), {if_equal(__NR_exit_group, 1), statement(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF)});
        break;
    }
    p[1].jf = static_cast<std::uint8_t>(p.size() - 2);
    p.push_back(allow);
    return p;
}

// A message of one byte that carries one descriptor: the way the child's
// seccomp listener reaches the harness, over the socket pair S.listener.
struct Carrier {
    char byte = 0;
    iovec data{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
};

// Points C's message at its own byte and room for a descriptor.
void ready(Carrier &c)
{
    c.data = {&c.byte, 1};
    c.m.msg_iov = &c.data;
    c.m.msg_iovlen = 1;
    c.m.msg_control = c.control;
    c.m.msg_controllen = sizeof c.control;
}

bool send_listener(int listener, const Streams &s)
{
    Carrier c;
    ready(c);
    cmsghdr *h = CMSG_FIRSTHDR(&c.m);
    h->cmsg_level = SOL_SOCKET;
    h->cmsg_type = SCM_RIGHTS;
    h->cmsg_len = CMSG_LEN(sizeof listener);
    std::memcpy(CMSG_DATA(h), &listener, sizeof listener);
    return sendmsg(s.listener[1], &c.m, 0) == 1;
}

// In the harness: the listener that the child sent, or -1.
int receive_listener(const Streams &s)
{
    Carrier c;
    ready(c);
    int listener = -1;
    const cmsghdr *h = recvmsg(s.listener[0], &c.m, MSG_CMSG_CLOEXEC) == 1 ? CMSG_FIRSTHDR(&c.m) : nullptr;
    if (h != nullptr && h->cmsg_type == SCM_RIGHTS) {
        std::memcpy(&listener, CMSG_DATA(h), sizeof listener);
    }
    return listener;
}

// Installs FILTER's program P in this process and what it execs; for AtExit,
// sends the filter's listener to the harness. Leaves errno where it fails.
bool install(const Program &p, Filter filter, const Streams &s)
{
    sock_fprog fprog{static_cast<unsigned short>(p.size()), const_cast<sock_filter *>(p.data())};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return false;
    }
    const unsigned long flags = filter == Filter::AtExit ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    const long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &fprog);
    if (listener < 0) {
        return false;
    }
    return filter != Filter::AtExit || send_listener(static_cast<int>(listener), s);
}

// Why no seccomp filter can be installed here (qemu-user has none), or "".
std::string seccomp_unavailable()
{
#ifdef VECSUM_NO_SECCOMP_FILTERS
    return "no seccomp filter is written for this architecture";
#else
    const Program p = program(Filter::None);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(install(p, Filter::None, Streams{}) ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return "could not try a seccomp filter";
    }
    return WEXITSTATUS(status) == 0 ? "" : std::string("seccomp: ") + std::strerror(WEXITSTATUS(status));
#endif
}

// The program headers of the 64-bit ELF file PATH, with the file's inode;
// none where it cannot be read as one.
std::vector<Elf64_Phdr> program_headers(const std::string &path, ino_t *inode = nullptr)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat file {};
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    if (fd >= 0 && fstat(fd, &file) == 0 && pread(fd, &header, sizeof header, 0) == sizeof header &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        segments.resize(header.e_phnum);
        const auto size = static_cast<ssize_t>(segments.size() * sizeof(Elf64_Phdr));
        if (pread(fd, segments.data(), static_cast<std::size_t>(size), static_cast<off_t>(header.e_phoff)) != size) {
            segments.clear();
        }
    }
    if (fd >= 0) {
        (void)close(fd);
    }
    if (inode != nullptr) {
        *inode = file.st_ino;
    }
    return segments;
}

// Whether PATH is linked statically: it names no program interpreter.
bool static_executable(const std::string &path)
{
    const std::vector<Elf64_Phdr> segments = program_headers(path);
    return !segments.empty() && std::none_of(segments.begin(), segments.end(),
                                             [](const Elf64_Phdr &segment) { return segment.p_type == PT_INTERP; });
}

// Where a page of the RELRO segment of process PID, held at its exit, is
// writable; "" where none is, or where the executable has no such segment.
std::string relro_fault(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    ino_t inode = 0;
    const std::vector<Elf64_Phdr> segments = program_headers(proc + "/exe", &inode);
    if (segments.empty()) {
        return "cannot read the program headers of " + proc + "/exe";
    }
    const Elf64_Phdr *relro = nullptr;
    const Elf64_Phdr *first = nullptr;
    for (const Elf64_Phdr &segment : segments) {
        if (segment.p_type == PT_GNU_RELRO) {
            relro = &segment;
        } else if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
            first = &segment;
        }
    }
    if (relro == nullptr) {
        return "";
    }
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct Mapping {
        std::uint64_t start, end, offset, inode;
        std::string permissions;
    };
    std::vector<Mapping> maps;
    std::ifstream in(proc + "/maps");
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Mapping m{};
        std::string device;
        char dash = 0;
        fields >> std::hex >> m.start >> dash >> m.end >> m.permissions >> m.offset >> device >> std::dec >> m.inode;
        maps.push_back(m);
    }
    // The executable is loaded where its first page is mapped.
    const auto start =
        std::find_if(maps.begin(), maps.end(), [inode](const Mapping &m) { return m.inode == inode && m.offset == 0; });
    if (start == maps.end() || first == nullptr) {
        return "cannot find where " + proc + "/exe is loaded";
    }
    const std::uint64_t base = start->start - first->p_vaddr / page * page;
    const std::uint64_t from = (base + relro->p_vaddr) / page * page;
    const std::uint64_t to = (base + relro->p_vaddr + relro->p_memsz) / page * page;
    const auto writable = std::find_if(maps.begin(), maps.end(), [from, to](const Mapping &m) {
        return m.start < to && m.end > from && m.permissions.compare(0, 2, "r-") != 0;
    });
    if (writable == maps.end()) {
        return "";
    }
    char where[sizeof "0x0123456789abcdef-0x0123456789abcdef"];
    (void)std::snprintf(where, sizeof where, "%#llx-%#llx", static_cast<unsigned long long>(writable->start),
                        static_cast<unsigned long long>(writable->end));
    return "RELRO pages " + std::string(where) + " are " + writable->permissions + " at exit";
}

// For AtExit: takes the child's listener, then answers each exit_group that
// the filter holds until the child has gone, letting it go on; at vecsum's
// own, first reads its memory map.
void serve(pid_t pid, const Streams &s, Result &r)
{
    const int listener = receive_listener(s);
    if (listener < 0) {
        r.fault = "the child sent no seccomp listener";
        return;
    }
    const time_t deadline = time(nullptr) + hang_limit_seconds;
    bool held = false;
    while (time(nullptr) < deadline) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, poll_milliseconds) <= 0) {
            continue;
        }
        if ((p.revents & POLLIN) == 0) {
            break;  // the child has gone
        }
        seccomp_notif call{};
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
            continue;
        }
        if (!held && static_cast<pid_t>(call.pid) == pid) {
            held = true;
            r.fault = relro_fault(pid);
        }
        seccomp_notif_resp answer{};
        answer.id = call.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        (void)ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    (void)close(listener);
    if (!held && r.fault.empty()) {
        r.fault = "vecsum was never held at its exit";
    }
}

// In the child: put FROM on TARGET, or close TARGET when FROM is -1.
void place(int from, int target)
{
    if (from < 0) {
        (void)close(target);
    } else if (dup2(from, target) < 0) {
        _exit(set_up_failed);
    }
}

// In the child: becomes vecsum, set up as the row says; the filter comes
// last, so that it sees vecsum's calls and almost none of the harness's.
[[noreturn]] void become(const Case &c, const Streams &s, const char *dir, const Program &filter, char *const argv[],
                         char *const envp[])
{
    if (c.dir == Dir::Removed && (chdir(dir) != 0 || rmdir(dir) != 0)) {
        _exit(set_up_failed);
    }
    const rlimit no_file_size{0, RLIM_INFINITY};
    if (c.out == Out::OverLimit && setrlimit(RLIMIT_FSIZE, &no_file_size) != 0) {
        _exit(set_up_failed);
    }
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto disposition = c.signals == Signals::Ignored ? SIG_IGN : SIG_DFL;
    (void)signal(SIGPIPE, disposition);
    (void)signal(SIGXFSZ, disposition);
    place(s.err[1], 2);
    place(s.in[0], 0);
    place(s.out[1], 1);
    if (c.filter != Filter::None && !install(filter, c.filter, s)) {
        (void)dprintf(2, "seccomp: %s\n", std::strerror(errno));
        _exit(set_up_failed);
    }
    execve(argv[0], argv, envp);
    (void)dprintf(2, "exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(exec_failed);
}

// Waits for the child. Standard input stays open meanwhile: a program that
// read it would wait for ever, and that shows as a hang, not a pass.
void wait_for(pid_t pid, Result &r)
{
    const time_t deadline = time(nullptr) + hang_limit_seconds;
    pid_t done = 0;
    while ((done = waitpid(pid, &r.status, WNOHANG)) == 0 && time(nullptr) < deadline) {
        const timespec pause{0, 1000L * 1000L};
        (void)nanosleep(&pause, nullptr);
    }
    if (done == 0) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &r.status, 0);
        r.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
    }
}

// Reads back what the child left, once it has ended.
void collect(const Case &c, const Streams &s, Result &r)
{
    r.err = drain(s.err[0]);
    if (regular_file(c.out)) {
        (void)lseek(s.out[1], 0, SEEK_SET);
        r.out = drain(s.out[1]);
    } else if (readable(c.out)) {
        r.out = drain(s.out[0], &r.records);
    }
    if (c.out == Out::Packets && r.records != 1) {
        r.fault = "the line came as " + std::to_string(r.records) + " records, not one";
    }
    int left = 0;
    if (c.in == In::Unread &&
        (ioctl(s.in[1], FIONREAD, &left) != 0 || left != static_cast<int>(sizeof unread_bytes - 1))) {
        r.fault = "standard input was read";
    }
}

// The environment of a row, as NAME=VALUE strings.
std::vector<std::string> environment(const Case &c)
{
    std::vector<std::string> v;
    if (c.env == Env::Odd) {
        v.assign(std::begin(odd_environment), std::end(odd_environment));
        for (const char *name : passed_through) {
            if (const char *value = std::getenv(name)) {
                v.push_back(std::string(name) + "=" + value);
            }
        }
    }
    // LeakSanitizer's check at exit starts its tracer with clone, which
    // NoChanges forbids: that row leaves the leaks to the other rows.
    if (c.filter == Filter::NoChanges) {
        const std::string asan = "ASAN_OPTIONS=";
        const auto options = std::find_if(
            v.begin(), v.end(), [&asan](const std::string &s) { return s.compare(0, asan.size(), asan) == 0; });
        if (options == v.end()) {
            v.push_back(asan + "detect_leaks=0");
        } else {
            *options += ":detect_leaks=0";
        }
    }
    return v;
}

// The C strings of WORDS, ending with a null pointer, for execve.
std::vector<char *> pointers(std::vector<std::string> &words)
{
    std::vector<char *> v;
    v.reserve(words.size() + 1);
    std::transform(words.begin(), words.end(), std::back_inserter(v), [](std::string &w) { return w.data(); });
    v.push_back(nullptr);
    return v;
}

// Runs COMMAND, vecsum, as the row says.
Result run(const std::vector<std::string> &command, const Case &c)
{
    Result r;
    Streams s;
    std::string dir = temporary("vecsum-cwd");
    if (pipe2(s.err, O_CLOEXEC) != 0) {
        r.fault = "pipe";
        return r;
    }
    r.fault = open_input(c.in, s);
    if (r.fault.empty()) {
        r.fault = open_output(c.out, s);
    }
    if (r.fault.empty() && c.dir == Dir::Removed && mkdtemp(dir.data()) == nullptr) {
        r.fault = "mkdtemp";
    }
    if (r.fault.empty() && c.filter == Filter::AtExit &&
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, s.listener) != 0) {
        r.fault = "socketpair";
    }

    std::vector<std::string> args = arguments(command, c.args);
    std::vector<std::string> env = environment(c);
    const std::vector<char *> argv = pointers(args);
    const std::vector<char *> envp = pointers(env);
    const Program filter = program(c.filter, argv[0]);

    const pid_t pid = r.fault.empty() ? fork() : -1;
    if (pid == 0) {
        become(c, s, dir.c_str(), filter, argv.data(), envp.data());
    }
    if (pid < 0 && r.fault.empty()) {
        r.fault = "fork";
    }
    // Only the child's ends of the pipes: a regular file is read back later.
    for (const int fd : {s.in[0], s.err[1], regular_file(c.out) ? -1 : s.out[1], s.listener[1]}) {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
    if (pid > 0 && c.filter == Filter::AtExit) {
        serve(pid, s, r);
    }
    if (pid > 0) {
        wait_for(pid, r);
        collect(c, s, r);
    }
    for (const int fd : {s.in[1], s.out[0], regular_file(c.out) ? s.out[1] : -1, s.err[0], s.listener[0]}) {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
    if (regular_file(c.out)) {
        (void)unlink(s.out_path.c_str());
    }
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

std::string killed_by_signal(int signal)
{
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string ending(int status)
{
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return killed_by_signal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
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

// musl's words for the errors that the rows expect.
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
std::string differences(const Case &c, const Result &r)
{
    std::string d;
    if (!r.fault.empty()) {
        d += "  " + r.fault + "\n";
    }
    if (readable(c.out) && r.out != c.expect.out) {
        d += "  stdout " + shown(r.out) + ", expected " + shown(c.expect.out) + "\n";
    }
    const std::string err = write_error(c.expect.error);
    if (r.err != err) {
        d += "  stderr " + shown(r.err) + ", expected " + shown(err) + "\n";
    }
    if (ending(r.status) != expected_ending(c.expect.end)) {
        d += "  " + ending(r.status) + ", expected " + expected_ending(c.expect.end) + "\n";
    }
    return d;
}

// Whether NAMES are the table's rows, in order.
int check_rows(const std::vector<std::string> &names)
{
    std::size_t i = 0;
    for (const Case &c : cases) {
        if (i == names.size() || names[i] != c.name) {
            (void)std::fprintf(stderr, "vecsum_cases: row \"%s\" is not among the tests\n", c.name);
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

struct Options {
    std::string row;               // "" for every row
    std::vector<std::string> via;  // run vecsum through these words
    std::string program;
};

// Whether WORD is OPTION followed by its value, which goes to VALUE.
bool option(const std::string &word, const std::string &option, std::string &value)
{
    if (word.compare(0, option.size(), option) != 0) {
        return false;
    }
    value = word.substr(option.size());
    return true;
}

bool parse(const std::vector<std::string> &words, Options &o)
{
    for (const std::string &w : words) {
        std::string value;
        if (option(w, "--via=", value)) {
            o.via.push_back(value);
        } else if (option(w, "--row=", value)) {
            o.row = value;
        } else if (o.program.empty()) {
            o.program = w;
        } else {
            return false;
        }
    }
    return !o.program.empty();
}

// Why row C cannot run here, from its labels; "" where it can.
std::string unrunnable(const Case &c, const Options &o, const std::string &no_seccomp)
{
    const std::string labels = std::string(" ") + c.labels + " ";
    const auto has = [&labels](const char *label) {
        return labels.find(std::string(" ") + label + " ") != std::string::npos;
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
    for (const Case &c : cases) {
        if (!o.row.empty() && o.row != c.name) {
            continue;
        }
        const std::string why = unrunnable(c, o, no_seccomp);
        if (!why.empty()) {
            (void)std::printf("skipped - %s: %s\n", c.name, why.c_str());
            ++skips;
            continue;
        }
        const std::string d = differences(c, run(command, c));
        (void)std::printf("%s - %s\n%s", d.empty() ? "ok" : "not ok", c.name, d.c_str());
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
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "--rows") {
        return check_rows({words.begin() + 1, words.end()});
    }
    Options o;
    if (!parse(words, o)) {
        (void)std::fprintf(stderr, "usage: vecsum_cases [--row=NAME] [--via=WORD]... PATH-TO-VECSUM\n"
                                   "       vecsum_cases --rows NAME...\n");
        return 2;
    }
    // The program is run from other working directories too.
    char *real = realpath(o.program.c_str(), nullptr);
    if (real == nullptr) {
        (void)std::fprintf(stderr, "vecsum_cases: %s: %s\n", o.program.c_str(), std::strerror(errno));
        return 2;
    }
    std::vector<std::string> command = o.via;
    command.emplace_back(real);
    std::free(real);
    if (!o.via.empty()) {
        command[0] = on_path(o.via[0]);
    }
    // Keep 0, 1 and 2 taken, so that no pipe made for a child lands on them.
    int fd = 0;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd > 2) {
        (void)close(fd);
    }
    return run_rows(o, command);
}
