// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// peak-memory: the high-water mark of a program's own resident memory,
// VmHWM in /proc/PID/status, read as the process ends: traced with
// PTRACE_O_TRACEEXIT, it stops on its way out with its memory still mapped;
// peak-memory reads the figure and lets it go. It counts the program after
// its exec only, none of the process that started it.
//
// The program's standard output goes into a pipe, read once it has ended
// (so it must print less than a pipe holds); it must be exactly the bytes of
// EXPECTED, with status 0. Then peak-memory writes the figure in KiB on its
// own standard output; else it names the program, says what it did and
// exits with 1. The program gets peak-memory's own environment.
//
// usage: peak-memory EXPECTED PROGRAM [ARGUMENT...]   (PROGRAM is a path)
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

enum { MAX_OUTPUT = 4096 };

static int fail(const char *what)
{
    (void)fprintf(stderr, "peak-memory: %s: %s\n", what, strerror(errno));
    return 1;
}

// Reads fd to its end, or to size bytes, and closes it; the length, or -1.
static long read_all(int fd, char *into, size_t size)
{
    if (fd < 0)
        return -1;
    size_t length = 0;
    ssize_t got = 0;
    while (length < size && (got = read(fd, into + length, size - length)) > 0)
        length += (size_t)got;
    (void)close(fd);
    return got < 0 ? -1 : (long)length;
}

// VmHWM of process pid in KiB, or -1.
static long high_water_kib(pid_t pid)
{
    char path[64], status[8192];
    (void)snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    long length = read_all(open(path, O_RDONLY | O_CLOEXEC), status, sizeof status - 1);
    if (length < 0)
        return -1;
    status[length] = '\0';
    const char *line = strstr(status, "\nVmHWM:");
    long kib;
    return line != NULL && sscanf(line, "\nVmHWM: %ld kB", &kib) == 1 ? kib : -1;
}

int main(int argc, char *argv[])
{
    if (argc < 3) {
        (void)fputs("usage: peak-memory EXPECTED PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    char expected[MAX_OUTPUT], output[MAX_OUTPUT];
    long expected_length = read_all(open(argv[1], O_RDONLY | O_CLOEXEC), expected, sizeof expected);
    if (expected_length < 0 || expected_length == MAX_OUTPUT)
        return fail(argv[1]);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return fail("pipe");
    pid_t child = fork();
    if (child < 0)
        return fail("fork");
    if (child == 0) {
        if (dup2(out[1], 1) == 1 && ptrace(PTRACE_TRACEME, 0, NULL, NULL) == 0)
            execv(argv[2], &argv[2]);
        (void)fail(argv[2]);
        _exit(127);
    }
    (void)close(out[1]);

    // A traced exec stops the child with SIGTRAP before the new program's
    // first instruction; anything else means that the exec failed.
    int status;
    if (waitpid(child, &status, 0) != child)
        return fail("waitpid");
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP)
        return 1;
    if (ptrace(PTRACE_SETOPTIONS, child, NULL, (void *)(PTRACE_O_EXITKILL | PTRACE_O_TRACEEXIT)) != 0)
        return fail("ptrace");

    long kib = -1;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_CONT, child, NULL, (void *)(long)signal) != 0)
            return fail("ptrace");
        if (waitpid(child, &status, 0) != child)
            return fail("waitpid");
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
            kib = high_water_kib(child);
        else
            signal = WSTOPSIG(status);
    }

    long length = read_all(out[0], output, sizeof output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || length != expected_length ||
        memcmp(output, expected, (size_t)length) != 0) {
        (void)fprintf(stderr, "peak-memory: %s: %s %d, printed %ld bytes, not exactly the %ld of %s with status 0\n",
                      argv[2], WIFEXITED(status) ? "status" : "signal",
                      WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), length, expected_length, argv[1]);
        return 1;
    }
    if (kib < 0) {
        (void)fprintf(stderr, "peak-memory: %s: no VmHWM as it ended\n", argv[2]);
        return 1;
    }
    if (printf("%ld\n", kib) < 0 || fflush(stdout) != 0)
        return fail("standard output");
    return 0;
}
