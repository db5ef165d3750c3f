// Runs vecsum as a real process once per row of the table below, with its
// standard streams, arguments, environment and signal disposition set up as
// the row says, and checks the exact bytes on standard output, the exact bytes
// on standard error and how the process ended.
//
// usage: vecsum_cases PATH-TO-VECSUM [ROW]     runs every row, or the one named
//        vecsum_cases --ctest FILE PATH-TO-VECSUM
//                                               writes FILE: a CTest test per row
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

const std::string line = "6, 8, 10, 12, \n";

enum class Args { None, Odd, Thousands };
// Unread: a pipe that holds bytes and stays open; they must all be left there.
enum class In { DevNull, Closed, Silent, Unread };
// Terminal: a pseudo-terminal in raw mode, so the stream is line-buffered and
// every byte arrives as written; HungUp: one whose other side has gone.
enum class Out { Pipe, File, Terminal, HungUp, DevFull, Closed, Broken };
enum class Env { Kept, Empty };
enum class Dir { Kept, Removed };
enum class Sigpipe { Default, Ignored };
enum class End { Exit0, Exit1, Sigpipe };

struct Expect {
    std::string out;  // checked where standard output can be read back
    std::string err;
    End end;
};

const Expect prints_line{line, "", End::Exit0};
const Expect killed_by_sigpipe{"", "", End::Sigpipe};

Expect write_error(const char *reason)
{
    return {"", std::string("vecsum: write error: ") + reason + "\n", End::Exit1};
}

struct Case {
    const char *name;
    Args args;
    In in;
    Out out;
    Env env;
    Dir dir;
    Sigpipe sigpipe;
    Expect expect;
};

const Case cases[] = {
    // name                                            args             stdin        stdout         env         cwd           SIGPIPE           expect
    {"prints the line with no arguments",              Args::None,      In::DevNull, Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"ignores odd arguments",                          Args::Odd,       In::DevNull, Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"ignores thousands of arguments",                 Args::Thousands, In::DevNull, Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"prints the line with standard input closed",     Args::None,      In::Closed,  Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"ends at once when standard input never sends",   Args::None,      In::Silent,  Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"leaves standard input unread",                   Args::None,      In::Unread,  Out::Pipe,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"writes the line into a regular file",            Args::None,      In::DevNull, Out::File,     Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"writes the line to a terminal",                  Args::None,      In::DevNull, Out::Terminal, Env::Kept,  Dir::Kept,    Sigpipe::Default, prints_line},
    {"prints the line with an empty environment",      Args::None,      In::DevNull, Out::Pipe,     Env::Empty, Dir::Kept,    Sigpipe::Default, prints_line},
    {"prints the line in a removed working directory", Args::None,      In::DevNull, Out::Pipe,     Env::Kept,  Dir::Removed, Sigpipe::Default, prints_line},
    {"reports a full standard output",                 Args::None,      In::DevNull, Out::DevFull,  Env::Kept,  Dir::Kept,    Sigpipe::Default, write_error("No space left on device")},
    {"reports a terminal that hung up",                Args::None,      In::DevNull, Out::HungUp,   Env::Kept,  Dir::Kept,    Sigpipe::Default, write_error("Input/output error")},
    {"reports a closed standard output",               Args::None,      In::DevNull, Out::Closed,   Env::Kept,  Dir::Kept,    Sigpipe::Default, write_error("Bad file descriptor")},
    {"reports a broken pipe when SIGPIPE is ignored",  Args::None,      In::DevNull, Out::Broken,   Env::Kept,  Dir::Kept,    Sigpipe::Ignored, write_error("Broken pipe")},
    {"dies of SIGPIPE on a broken pipe by default",    Args::None,      In::DevNull, Out::Broken,   Env::Kept,  Dir::Kept,    Sigpipe::Default, killed_by_sigpipe},
};

const char unread_bytes[] = "must stay unread\n";
const int hang_limit_seconds = 10;

struct Result {
    std::string out;
    std::string err;
    int status = 0;
    std::string fault;  // the harness's own trouble, or a hang
};

std::vector<std::string> arguments(const char *program, Args args)
{
    std::vector<std::string> v{program};
    if (args == Args::Odd) {
        v.insert(v.end(), {"", "--help", "-", "\xff", "-x", "--", "%d%n%s"});
    } else if (args == Args::Thousands) {
        v.insert(v.end(), 10000, "argument");
    }
    return v;
}

std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            s.append(buf, static_cast<size_t>(n));
        }
    }
    return s;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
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

// In the child: put FROM on TARGET, or close TARGET when FROM is -1.
void place(int from, int target)
{
    if (from < 0) {
        close(target);
    } else if (dup2(from, target) < 0) {
        _exit(126);
    }
}

Result run(const char *program, const Case &c)
{
    Result r;
    // Every descriptor made here is close-on-exec: the child keeps only 0, 1, 2.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(err, O_CLOEXEC) != 0) {
        r.fault = "pipe";
        return r;
    }
    switch (c.in) {
    case In::DevNull: in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    case In::Closed: break;
    case In::Silent: (void)pipe2(in, O_CLOEXEC); break;
    case In::Unread:
        (void)pipe2(in, O_CLOEXEC);
        (void)write(in[1], unread_bytes, sizeof unread_bytes - 1);
        break;
    }
    char file_name[] = "/tmp/vecsum-out-XXXXXX";
    switch (c.out) {
    case Out::Pipe: (void)pipe2(out, O_CLOEXEC); break;
    case Out::File:
        out[1] = mkostemp(file_name, O_CLOEXEC);
        (void)unlink(file_name);
        break;
    case Out::Terminal:
    case Out::HungUp:
        open_terminal(out);
        if (c.out == Out::HungUp && out[0] >= 0) {
            close(out[0]);
            out[0] = -1;
        }
        break;
    case Out::DevFull: out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case Out::Closed: break;
    case Out::Broken:
        (void)pipe2(out, O_CLOEXEC);
        close(out[0]);
        out[0] = -1;
        break;
    }
    char dir_name[] = "/tmp/vecsum-cwd-XXXXXX";
    if (c.dir == Dir::Removed && mkdtemp(dir_name) == nullptr) {
        r.fault = "mkdtemp";
    }
    if ((c.in != In::Closed && in[0] < 0) || (c.out != Out::Closed && out[1] < 0)) {
        r.fault = "setting up the standard streams";
    }

    std::vector<std::string> args = arguments(program, c.args);
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char *no_env[] = {nullptr};

    pid_t pid = r.fault.empty() ? fork() : -1;
    if (pid == 0) {
        if (c.dir == Dir::Removed && (chdir(dir_name) != 0 || rmdir(dir_name) != 0)) {
            _exit(126);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, c.sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL);
        place(err[1], 2);
        place(in[0], 0);
        place(out[1], 1);
        execve(program, argv.data(), c.env == Env::Empty ? no_env : environ);
        (void)dprintf(2, "exec %s: %s\n", program, std::strerror(errno));
        _exit(127);
    }
    if (pid < 0 && r.fault.empty()) {
        r.fault = "fork";
    }

    close(err[1]);
    if (in[0] >= 0) {
        close(in[0]);
        in[0] = -1;
    }
    if (out[1] >= 0 && c.out != Out::File) {
        close(out[1]);
    }

    if (pid > 0) {
        // Standard input stays open meanwhile: a program that read it would
        // wait here for ever, and that shows as a hang, not a pass.
        const double deadline = now() + hang_limit_seconds;
        pid_t done;
        while ((done = waitpid(pid, &r.status, WNOHANG)) == 0 && now() < deadline) {
            usleep(1000);
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            (void)waitpid(pid, &r.status, 0);
            r.fault = "did not end within " + std::to_string(hang_limit_seconds) + " s";
        }
    }

    r.err = drain(err[0]);
    if (c.out == Out::Pipe || c.out == Out::Terminal) {
        r.out = drain(out[0]);
    } else if (c.out == Out::File) {
        (void)lseek(out[1], 0, SEEK_SET);
        r.out = drain(out[1]);
    }
    if (c.in == In::Unread) {
        int left = 0;
        if (ioctl(in[1], FIONREAD, &left) != 0 || left != static_cast<int>(sizeof unread_bytes - 1)) {
            r.fault = "standard input was read";
        }
    }
    for (int fd : {in[1], out[0], c.out == Out::File ? out[1] : -1, err[0]}) {
        if (fd >= 0) {
            close(fd);
        }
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
        } else if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') {
            char hex[5];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            v += hex;
        } else {
            v += static_cast<char>(ch);
        }
    }
    return v + "\"";
}

std::string ending(int status)
{
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + sigabbrev_np(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

bool ended_as(int status, End end)
{
    switch (end) {
    case End::Exit0: return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    case End::Exit1: return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    case End::Sigpipe: return WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
    }
    return false;
}

const char *expected_ending(End end)
{
    switch (end) {
    case End::Exit0: return "exit status 0";
    case End::Exit1: return "exit status 1";
    case End::Sigpipe: return "killed by PIPE";
    }
    return "?";
}

// Returns the ways in which the run differs from what the row expects.
std::string differences(const Case &c, const Result &r)
{
    std::string d;
    if (!r.fault.empty()) {
        d += "  " + r.fault + "\n";
    }
    const bool readable = c.out == Out::Pipe || c.out == Out::File || c.out == Out::Terminal;
    if (readable && r.out != c.expect.out) {
        d += "  stdout " + shown(r.out) + ", expected " + shown(c.expect.out) + "\n";
    }
    if (r.err != c.expect.err) {
        d += "  stderr " + shown(r.err) + ", expected " + shown(c.expect.err) + "\n";
    }
    if (!ended_as(r.status, c.expect.end)) {
        d += "  " + ending(r.status) + ", expected " + expected_ending(c.expect.end) + "\n";
    }
    return d;
}

// Writes one CTest test per row, each running this harness on that row alone.
int write_ctest(const char *file, const char *program)
{
    char *self = realpath("/proc/self/exe", nullptr);
    std::FILE *f = std::fopen(file, "w");
    if (self == nullptr || f == nullptr) {
        (void)std::fprintf(stderr, "vecsum_cases: %s: %s\n", file, std::strerror(errno));
        return 2;
    }
    for (const Case &c : cases) {
        (void)std::fprintf(f, "add_test([=[%s]=] [=[%s]=] [=[%s]=] [=[%s]=])\n", c.name, self, program,
                           c.name);
    }
    std::free(self);
    return std::fclose(f) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool ctest = argc == 4 && std::strcmp(argv[1], "--ctest") == 0;
    if (!ctest && argc != 2 && argc != 3) {
        (void)std::fprintf(stderr, "usage: vecsum_cases PATH-TO-VECSUM [ROW]\n"
                                   "       vecsum_cases --ctest FILE PATH-TO-VECSUM\n");
        return 2;
    }
    // The program is run from other working directories too.
    const char *given = ctest ? argv[3] : argv[1];
    char *program = realpath(given, nullptr);
    if (program == nullptr) {
        (void)std::fprintf(stderr, "vecsum_cases: %s: %s\n", given, std::strerror(errno));
        return 2;
    }
    if (ctest) {
        const int status = write_ctest(argv[2], program);
        std::free(program);
        return status;
    }
    // Keep 0, 1 and 2 taken, so that no pipe made for a child lands on them.
    int fd;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd > 2) {
        close(fd);
    }
    const char *row = argc == 3 ? argv[2] : nullptr;
    int passed = 0;
    int failed = 0;
    for (const Case &c : cases) {
        if (row != nullptr && std::strcmp(row, c.name) != 0) {
            continue;
        }
        const std::string d = differences(c, run(program, c));
        (void)std::printf("%s - %s\n%s", d.empty() ? "ok" : "not ok", c.name, d.c_str());
        if (d.empty()) {
            ++passed;
        } else {
            ++failed;
        }
    }
    std::free(program);
    if (passed + failed == 0) {
        (void)std::fprintf(stderr, "vecsum_cases: no row is named %s\n", row);
        return 2;
    }
    (void)std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
