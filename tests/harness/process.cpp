// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT

#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Makes the descriptors that the harness shares with a child, reads back what the child wrote, and
// waits for it to end. Each Fd closes what it holds, and one moved from holds -1, so a descriptor
// is closed once. The functions that make pairs return two invalid Fds on failure, which callers
// find with valid(). drain reaches the end of a pipe only when every copy of the writing side is
// closed, the harness's own included.
Fd::Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1))
{
}

// The descriptor that this one held goes with OTHER, which closes it.
Fd &Fd::operator=(Fd &&other) noexcept
{
    // Swapping also makes a self-move harmless: the descriptor stays open.
    std::swap(fd_, other.fd_);
    return *this;
}

Fd::~Fd()
{
    if (fd_ >= 0) {
        (void)close(fd_);
    }
}

std::pair<Fd, Fd> make_pipe()
{
    int pair[2] = {-1, -1};
    if (pipe2(pair, O_CLOEXEC) != 0) {
        return {};
    }
    return {Fd(pair[0]), Fd(pair[1])};
}

std::pair<Fd, Fd> make_socket_pair()
{
    int pair[2] = {-1, -1};
    // SOCK_SEQPACKET keeps record boundaries, so the count of reads in drain can show how many
    // records were sent.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return {};
    }
    return {Fd(pair[0]), Fd(pair[1])};
}

std::pair<Fd, Fd> make_terminal()
{
    Fd reader(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The child's side can be opened only after grantpt and unlockpt.
    if (!reader.valid() || grantpt(reader.get()) != 0 || unlockpt(reader.get()) != 0) {
        return {};
    }
    Fd writer(open(ptsname(reader.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios t{};
    if (!writer.valid() || tcgetattr(writer.get(), &t) != 0) {
        return {};
    }
    // Raw mode turns off output processing, which could otherwise turn "\n" into "\r\n".
    cfmakeraw(&t);
    if (tcsetattr(writer.get(), TCSANOW, &t) != 0) {
        return {};
    }
    return {std::move(reader), std::move(writer)};
}

std::string drain(int fd, int *reads)
{
    std::string s;
    char buf[BUFSIZ];
    ssize_t n = 0;
    // An interrupted read is tried again; any other error ends the loop and keeps the bytes so
    // far. On Linux a pseudo-terminal gives EIO, not an end of file, once its other side is
    // closed.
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

std::string temporary(const char *name)
{
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
}

bool wait_for(pid_t pid, int &status, int seconds)
{
    const time_t deadline = time(nullptr) + seconds;
    pid_t done = 0;
    // waitpid returns 0 while the child still runs, so this polls about once a millisecond until
    // it ends or the deadline comes.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && time(nullptr) < deadline) {
        const timespec pause{0, 1000L * 1000L};
        (void)nanosleep(&pause, nullptr);
    }
    // The second waitpid blocks until the killed child is reaped, so that no zombie stays and
    // STATUS is filled in on a timeout too.
    if (done == 0) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
    }
    return done != 0;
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
