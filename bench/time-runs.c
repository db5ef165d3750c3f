// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// time-runs: the wall time of many runs of several programs, interleaved:
// each cycle runs every program once, in a new random order, so that a drift
// of the machine's speed reaches all of them alike. A run is timed with
// CLOCK_MONOTONIC from just before posix_spawn to the end of waitpid, and
// costs the same to start for every program: no shell, standard input from
// /dev/null, standard output into a pipe that time-runs reads to its end.
// Every run, the warm-up cycles' too, must print exactly the bytes of the
// program's EXPECTED file and exit with 0; else time-runs names the program,
// says what it did and exits with 1, measuring no further.
//
// It writes one line of the KEYs, then one line for each cycle after the
// warm-up: each program's time in nanoseconds, in the order of the KEYs,
// separated by tabs. The programs get time-runs' own environment.
//
// usage: time-runs CYCLES WARM-UP SEED {-- KEY EXPECTED PROGRAM [ARGUMENT...]}...
//   (PROGRAM is a path; SEED chooses the orders)
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { MAX_PROGRAMS = 16, MAX_OUTPUT = 4096 };

struct program {
    const char *key;
    const char *expected_path;
    char **argv;
    char expected[MAX_OUTPUT];
    size_t expected_length;
};

static int fail(const char *what)
{
    (void)fprintf(stderr, "time-runs: %s: %s\n", what, strerror(errno));
    return -1;
}

static int64_t now_ns(void)
{
    struct timespec t;
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// splitmix64: a small generator, enough to shuffle an order.
static uint64_t next_random(uint64_t *state)
{
    uint64_t z = (*state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

static int read_expected(struct program *p, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (f == NULL)
        return fail(path);
    p->expected_length = fread(p->expected, 1, sizeof p->expected, f);
    int bad = ferror(f) || !feof(f);
    (void)fclose(f);
    if (bad) {
        (void)fprintf(stderr, "time-runs: %s: unreadable, or longer than %d bytes\n", path, MAX_OUTPUT - 1);
        return -1;
    }
    return 0;
}

// Runs p once; its wall time goes to *ns. Returns 0 where it printed what it
// must and exited with 0, else -1 after one line on standard error.
static int run_once(const struct program *p, int null_input, int64_t *ns)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return fail("pipe");
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, null_input, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, out[1], 1) != 0)
        return fail("posix_spawn_file_actions");

    char output[MAX_OUTPUT];
    size_t length = 0;
    int status = 0;
    int64_t start = now_ns();
    pid_t child;
    int error = posix_spawn(&child, p->argv[0], &actions, NULL, p->argv, environ);
    (void)close(out[1]);
    if (error == 0) {
        // To the end of the output, or of the buffer: more is wrong anyway.
        ssize_t got;
        while (length < sizeof output && (got = read(out[0], output + length, sizeof output - length)) > 0)
            length += (size_t)got;
        if (waitpid(child, &status, 0) != child)
            error = errno;
    }
    *ns = now_ns() - start;
    (void)close(out[0]);
    (void)posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return fail(p->argv[0]);
    }

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || length != p->expected_length ||
        memcmp(output, p->expected, length) != 0) {
        (void)fprintf(stderr, "time-runs: %s: %s %d, printed %zu bytes%s, not exactly the %zu of %s with status 0\n",
                      p->key, WIFEXITED(status) ? "status" : "signal",
                      WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), length,
                      length == sizeof output ? " or more" : "", p->expected_length, p->expected_path);
        return -1;
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc < 8 || strcmp(argv[4], "--") != 0) {
        (void)fputs("usage: time-runs CYCLES WARM-UP SEED {-- KEY EXPECTED PROGRAM [ARGUMENT...]}...\n", stderr);
        return 2;
    }
    long cycles = strtol(argv[1], NULL, 10), warmup = strtol(argv[2], NULL, 10);
    uint64_t seed = strtoull(argv[3], NULL, 10);

    // Each "--" ends the arguments of the program before it.
    struct program programs[MAX_PROGRAMS];
    int count = 0;
    for (int i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0)
            continue;
        argv[i] = NULL;
        if (count == MAX_PROGRAMS || i + 3 >= argc) {
            (void)fputs("time-runs: too many programs, or one without KEY, EXPECTED and PROGRAM\n", stderr);
            return 2;
        }
        struct program *p = &programs[count++];
        p->key = argv[i + 1];
        p->expected_path = argv[i + 2];
        p->argv = &argv[i + 3];
        if (read_expected(p, argv[i + 2]) != 0)
            return 1;
    }
    for (int i = 0; i < count; ++i)
        if (programs[i].argv[0] == NULL) {
            (void)fprintf(stderr, "time-runs: %s has no PROGRAM\n", programs[i].key);
            return 2;
        }

    int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int64_t *times = calloc((size_t)count, sizeof *times);
    if (null_input < 0 || times == NULL) {
        (void)fail("/dev/null");
        return 1;
    }

    for (int i = 0; i < count; ++i)
        (void)printf("%s%c", programs[i].key, i + 1 < count ? '\t' : '\n');
    int order[MAX_PROGRAMS];
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (long cycle = 0; cycle < warmup + cycles; ++cycle) {
        for (int i = count - 1; i > 0; --i) {
            int j = (int)(next_random(&seed) % (uint64_t)(i + 1));
            int swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        for (int i = 0; i < count; ++i)
            if (run_once(&programs[order[i]], null_input, &times[order[i]]) != 0)
                return 1;
        if (cycle < warmup)
            continue;
        for (int i = 0; i < count; ++i)
            (void)printf("%lld%c", (long long)times[i], i + 1 < count ? '\t' : '\n');
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        (void)fail("standard output");
        return 1;
    }
    return 0;
}
