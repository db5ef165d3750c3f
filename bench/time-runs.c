// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// time-runs CYCLES {-- PROGRAM [ARGUMENT...]}...: the wall times of
// bench/README.md, a line a cycle of the programs' nanoseconds, tab-separated.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    // The monotonic clock is not set back or forward with the date, so differences between two
    // readings hold.
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

int main(int argc, char *argv[])
{
    long cycles = strtol(argv[1], NULL, 10);
    srandom((unsigned)now_ns());
    // Each program uses up one "--" word, so argc entries are enough.
    char **programs[argc];
    int count = 0, order[argc];
    long long times[argc];
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            // The null ends the argument list before it: "5 -- a x -- b" gives {a, x, NULL} and
            // {b, NULL}, the last ended by argv's own null.
            argv[i] = NULL;
            order[count] = count;
            programs[count++] = &argv[i + 1];
        }
    // Opened once, so that a timed run only duplicates it.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 || posix_spawn_file_actions_adddup2(&actions, null, 1) != 0)
        return 1;
    for (long cycle = 0; cycle < cycles; ++cycle) {
        // A Fisher-Yates shuffle of the previous cycle's order: with three programs, i = 2 draws j
        // from 0 to 2, then i = 1 from 0 to 1.
        for (int i = count - 1; i > 0; --i) {
            int j = (int)(random() % (i + 1)), swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        for (int i = 0; i < count; ++i) {
            char **program = programs[order[i]];
            // Stays -1 where the spawn fails, so the one test below catches that, a nonzero exit
            // and a signal.
            int status = -1;
            pid_t child;
            long long start = now_ns();
            int error = posix_spawn(&child, program[0], &actions, NULL, program, environ);
            if (error == 0)
                (void)waitpid(child, &status, 0);
            // Stored by program, not by turn, so columns keep the command line's order.
            times[order[i]] = now_ns() - start;
            if (status != 0) {
                (void)fprintf(stderr, "time-runs: %s: %s, status %d\n", program[0], error ? strerror(error) : "ran",
                              status);
                return 1;
            }
        }
        for (int i = 0; i < count; ++i)
            (void)printf("%lld%c", times[i], i + 1 < count ? '\t' : '\n');
    }
    return fflush(stdout) != 0 || ferror(stdout) ? 1 : 0;
}
