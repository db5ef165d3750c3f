// Runs vecsum as a real process once per row of the table below, with its
// standard streams, arguments, environment and signal dispositions set up as
// the row says, and checks the exact bytes on standard output, the exact bytes
// on standard error and how the process ended.
//
// usage: vecsum_cases [--row=NAME] [--via=WORD]... PATH-TO-VECSUM
//            runs every row, or the one named; the --via words, an emulator
//            and its arguments, come before vecsum on its command line
//        vecsum_cases --rows NAME...
//            checks that the NAMEs are the table's rows, in order
// A row that needs strace is skipped, with status 77, where strace is missing
// or vecsum runs in an emulator.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char line[] = "6, 8, 10, 12, \n";

enum class Args { None, Odd, Thousands };
// Unread: a pipe that holds bytes and stays open; they must all be left there.
enum class In { DevNull, Closed, Silent, Unread };
// Terminal: a pseudo-terminal in raw mode, so the stream is line-buffered and
// every byte arrives as written; HungUp: one whose other side has gone.
// Packets: a SOCK_SEQPACKET socket, where each write is one record.
// OverLimit: a regular file with the file-size limit at 0 bytes.
enum class Out { Pipe, File, Terminal, HungUp, DevFull, Closed, Broken, Packets, OverLimit };
enum class Env { Kept, Empty };
enum class Dir { Kept, Removed };
// Ignored: SIGPIPE and SIGXFSZ, so that the writes fail instead.
enum class Signals { Default, Ignored };
// Fails: the close of standard output fails with EIO, injected by strace.
enum class Close { Works, Fails };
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
    Args args;
    In in;
    Out out;
    Env env;
    Dir dir;
    Signals signals;
    Close close;
    Expect expect;
};

constexpr Case cases[] = {
    // name                                                  args             stdin        stdout          env         cwd           signals           close         expect
    {"prints the line with no arguments",                    Args::None,      In::DevNull, Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"ignores odd arguments",                                Args::Odd,       In::DevNull, Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"ignores thousands of arguments",                       Args::Thousands, In::DevNull, Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"prints the line with standard input closed",           Args::None,      In::Closed,  Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"ends at once when standard input never sends",         Args::None,      In::Silent,  Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"leaves standard input unread",                         Args::None,      In::Unread,  Out::Pipe,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"writes the line into a regular file",                  Args::None,      In::DevNull, Out::File,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"writes the line to a terminal",                        Args::None,      In::DevNull, Out::Terminal,  Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"writes the line as one record",                        Args::None,      In::DevNull, Out::Packets,   Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"prints the line with an empty environment",            Args::None,      In::DevNull, Out::Pipe,      Env::Empty, Dir::Kept,    Signals::Default, Close::Works, prints_line},
    {"prints the line in a removed working directory",       Args::None,      In::DevNull, Out::Pipe,      Env::Kept,  Dir::Removed, Signals::Default, Close::Works, prints_line},
    {"reports a full standard output",                       Args::None,      In::DevNull, Out::DevFull,   Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, fails_with(ENOSPC)},
    {"reports a terminal that hung up",                      Args::None,      In::DevNull, Out::HungUp,    Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, fails_with(EIO)},
    {"reports a closed standard output",                     Args::None,      In::DevNull, Out::Closed,    Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, fails_with(EBADF)},
    {"reports a broken pipe when SIGPIPE is ignored",        Args::None,      In::DevNull, Out::Broken,    Env::Kept,  Dir::Kept,    Signals::Ignored, Close::Works, fails_with(EPIPE)},
    {"dies of SIGPIPE on a broken pipe by default",          Args::None,      In::DevNull, Out::Broken,    Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, killed_by(End::Sigpipe)},
    {"reports the file-size limit when SIGXFSZ is ignored",  Args::None,      In::DevNull, Out::OverLimit, Env::Kept,  Dir::Kept,    Signals::Ignored, Close::Works, fails_with(EFBIG)},
    {"dies of SIGXFSZ past the file-size limit by default",  Args::None,      In::DevNull, Out::OverLimit, Env::Kept,  Dir::Kept,    Signals::Default, Close::Works, killed_by(End::Sigxfsz)},
    {"reports a close that fails",                           Args::None,      In::DevNull, Out::File,      Env::Kept,  Dir::Kept,    Signals::Default, Close::Fails, {line, EIO, End::Exit1}},
    {"reports the write, not the close, when both fail",     Args::None,      In::DevNull, Out::DevFull,   Env::Kept,  Dir::Kept,    Signals::Default, Close::Fails, fails_with(ENOSPC)},
};

const char unread_bytes[] = "must stay unread\n";
const std::size_t thousands = 10000;
const int hang_limit_seconds = 10;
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
    std::string out_path;  // where standard output is a named file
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
    if (args == Args::Odd) {
        v.insert(v.end(), {"", "--help", "-", "\xff", "-x", "--", "%d%n%s"});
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

std::string open_output(Out out, Streams &s)
{
    char file_name[] = "/tmp/vecsum-out-XXXXXX";
    switch (out) {
    case Out::Pipe:
        if (pipe2(s.out, O_CLOEXEC) != 0) {
            return "pipe";
        }
        break;
    case Out::File:
    case Out::OverLimit:
        s.out[1] = mkostemp(file_name, O_CLOEXEC);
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

// In the child: put FROM on TARGET, or close TARGET when FROM is -1.
void place(int from, int target)
{
    if (from < 0) {
        (void)close(target);
    } else if (dup2(from, target) < 0) {
        _exit(set_up_failed);
    }
}

// In the child: becomes vecsum, set up as the row says.
[[noreturn]] void become(const Case &c, const Streams &s, const char *dir, char *const argv[])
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
    char *no_env[] = {nullptr};
    execve(argv[0], argv, c.env == Env::Empty ? no_env : environ);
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

// Runs COMMAND, vecsum, as the row says; STRACE is where strace is.
Result run(const std::vector<std::string> &command, const std::string &strace, const Case &c)
{
    Result r;
    Streams s;
    char dir[] = "/tmp/vecsum-cwd-XXXXXX";
    if (pipe2(s.err, O_CLOEXEC) != 0) {
        r.fault = "pipe";
        return r;
    }
    r.fault = open_input(c.in, s);
    if (r.fault.empty()) {
        r.fault = open_output(c.out, s);
    }
    if (r.fault.empty() && c.dir == Dir::Removed && mkdtemp(dir) == nullptr) {
        r.fault = "mkdtemp";
    }

    std::vector<std::string> args;
    if (c.close == Close::Fails) {
        // -P: only the calls on standard output's file, so that no other
        // close fails, such as those of the dynamic loader.
        args = {strace, "-o", "/dev/null", "-P", s.out_path, "-e", "inject=close:error=EIO", "--"};
    }
    const std::vector<std::string> own = arguments(command, c.args);
    args.insert(args.end(), own.begin(), own.end());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    std::transform(args.begin(), args.end(), std::back_inserter(argv), [](std::string &a) { return a.data(); });
    argv.push_back(nullptr);

    const pid_t pid = r.fault.empty() ? fork() : -1;
    if (pid == 0) {
        become(c, s, dir, argv.data());
    }
    if (pid < 0 && r.fault.empty()) {
        r.fault = "fork";
    }
    // Only the child's ends of the pipes: a regular file is read back later.
    for (const int fd : {s.in[0], s.err[1], regular_file(c.out) ? -1 : s.out[1]}) {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
    if (pid > 0) {
        wait_for(pid, r);
        collect(c, s, r);
    }
    for (const int fd : {s.in[1], s.out[0], regular_file(c.out) ? s.out[1] : -1, s.err[0]}) {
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

// Runs the rows that O selects against COMMAND and prints one result each.
int run_rows(const Options &o, const std::vector<std::string> &command)
{
    // strace makes a close fail; in an emulator it would trace the emulator.
    const std::string strace = o.via.empty() ? on_path("strace") : "";

    int passed = 0;
    int failed = 0;
    int skips = 0;
    for (const Case &c : cases) {
        if (!o.row.empty() && o.row != c.name) {
            continue;
        }
        if (c.close == Close::Fails && strace.empty()) {
            (void)std::printf("skipped - %s: needs strace, and vecsum run natively\n", c.name);
            ++skips;
            continue;
        }
        const std::string d = differences(c, run(command, strace, c));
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
