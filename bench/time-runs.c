// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// time-runs: each cycle, every program once in a new random order, timed
// from just before posix_spawn to the end of waitpid, its output read from a
// pipe. After the warm-up, a line a cycle of their nanoseconds, tab-separated.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

// The monotonic clock keeps a change of the system time out of the difference; the cast makes the
// product long long.
static long long now_ns(void)
{
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Returns the nanoseconds, or -1 where set-up, spawn or the program fails. argv must end with
// NULL, and argv[0] is used as a path, without a PATH search.
static long long run_once(char **argv)
{
    char output[4096];
    // Stays -1 where the spawn fails and waitpid is skipped, so the check below catches that too.
    int status = -1, out[2];
    pid_t child;
    posix_spawn_file_actions_t actions;
    if (pipe2(out, O_CLOEXEC) != 0 || posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, out[1], 1) != 0)
        return -1;
    long long start = now_ns();
    int error = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
    (void)close(out[1]);
    if (error == 0) {
        // Ends only once every writing end is closed, hence the close above. Emptying the pipe
        // keeps a program with much output from blocking.
        while (read(out[0], output, sizeof output) > 0) {
        }
        (void)waitpid(child, &status, 0);
    }
    long long ns = now_ns() - start;
    (void)close(out[0]);
    (void)posix_spawn_file_actions_destroy(&actions);
    // A raw wait status: exit status 1 shows as 256.
    if (status != 0) {
        (void)fprintf(stderr, "time-runs: %s: %s, status %d\n", argv[0], error ? strerror(error) : "ran", status);
        return -1;
    }
    return ns;
}

int main(int argc, char *argv[])
{
    if (argc < 5 || strcmp(argv[3], "--") != 0) {
        (void)fputs("usage: time-runs CYCLES WARM-UP {-- PROGRAM [ARGUMENT...]}...\n", stderr);
        return 2;
    }
    long cycles = strtol(argv[1], NULL, 10), warmup = strtol(argv[2], NULL, 10);
    srandom((unsigned)now_ns());
    char **programs[argc];
    int count = 0, order[argc];
    long long times[argc];
    for (int i = 3; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            // Ends the previous program's argument list; the last one ends at argv[argc], which is
            // NULL.
            argv[i] = NULL;
            order[count] = count;
            programs[count++] = &argv[i + 1];
        }
    for (long cycle = 0; cycle < warmup + cycles; ++cycle) {
        // Fisher-Yates shuffle: with three programs, i = 2 swaps with 0 to 2, then i = 1 with 0 or
        // 1.
        for (int i = count - 1; i > 0; --i) {
            int j = (int)(random() % (i + 1)), swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        // Times are stored by program, not by turn, so columns keep the command line's order.
        for (int i = 0; i < count; ++i)
            if ((times[order[i]] = run_once(programs[order[i]])) < 0)
                return 1;
        // With WARM-UP 2 and CYCLES 3, cycles 0 and 1 print nothing and 2 to 4 a line each.
        for (int i = 0; cycle >= warmup && i < count; ++i)
            (void)printf("%lld%c", times[i], i + 1 < count ? '\t' : '\n');
    }
    return fflush(stdout) != 0 || ferror(stdout) ? 1 : 0;
}
