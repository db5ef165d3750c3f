// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// Descriptors that close themselves, pipes, streams read to their end,
// waits with a deadline, and how a process ended.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>

// A descriptor and its one owner, which closes it; -1 where there is none.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd)
    {
    }
    Fd(Fd &&other) noexcept;
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    [[nodiscard]] int get() const
    {
        return fd_;
    }
    [[nodiscard]] bool valid() const
    {
        return fd_ >= 0;
    }

  private:
    int fd_ = -1;
};

// A close-on-exec pipe, a close-on-exec SOCK_SEQPACKET socket pair, a
// pseudo-terminal in raw mode: {the harness's side, the child's}, where the
// child writes; both -1 where they could not be made.
std::pair<Fd, Fd> make_pipe();
std::pair<Fd, Fd> make_socket_pair();
std::pair<Fd, Fd> make_terminal();

// Reads FD to its end; READS, where given, counts the reads that returned data.
std::string drain(int fd, int *reads = nullptr);

// A template for mkstemp and mkdtemp: NAME-XXXXXX in TMPDIR, or in /tmp.
std::string temporary(const char *name);

// Waits for PID for at most SECONDS, then kills it; STATUS is waitpid's.
// Returns whether it ended in time.
bool wait_for(pid_t pid, int &status, int seconds);

// How a process ended, from waitpid's STATUS: "exit status 1", "killed by
// signal 13 (Broken pipe)".
std::string ending(int status);
std::string killed_by_signal(int signal);
