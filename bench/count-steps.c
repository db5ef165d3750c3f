// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// count-steps: run a program under ptrace one instruction at a time and write
// how many steps it took to COUNT-FILE, for CPUs whose performance counters
// cannot be read (a virtual machine without a PMU). The count is exact for
// user space on this CPU, from the first instruction after the exec to the
// system call that ends the process, with one exception: a rep-prefixed
// string instruction traps after every iteration, so it counts once per
// iteration. Only the program itself is counted, not any process it starts.
// A step costs a round trip through the kernel, tens of microseconds, so
// this is for short runs.
//
// The program's standard streams and exit status pass through untouched.
// Where count-steps cannot run the program, or fails itself, it exits with
// 125 after one line on standard error.
//
// usage: count-steps COUNT-FILE PROGRAM [ARGUMENT...]   (PROGRAM is a path)
#define _GNU_SOURCE
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static int fail(const char *what)
{
    (void)fprintf(stderr, "count-steps: %s: %s\n", what, strerror(errno));
    return -1;
}

// Runs program one instruction at a time and counts the steps into *steps.
// Returns its exit status, or 128 and the signal that ended it; -1 where it
// could not be run and traced, after one line on standard error.
static int trace(char *program[], unsigned long long *steps)
{
    // The program and its tracer on one CPU: a step handed over between two
    // costs several times as much, in a virtual machine above all. The
    // count is the same on any CPU, so a failure here only costs time.
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t here;
        CPU_ZERO(&here);
        CPU_SET((size_t)cpu, &here);
        (void)sched_setaffinity(0, sizeof here, &here);
    }

    pid_t child = fork();
    if (child < 0)
        return fail("fork");
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) == 0)
            execv(program[0], program);
        (void)fail(program[0]);
        _exit(127);
    }

    // A traced exec stops the child with SIGTRAP before the new program's
    // first instruction; anything else means that the exec failed.
    int status;
    if (waitpid(child, &status, 0) != child)
        return fail("waitpid");
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP)
        return -1;
    if (ptrace(PTRACE_SETOPTIONS, child, NULL, (void *)PTRACE_O_EXITKILL) != 0)
        return fail("ptrace");

    // Each step runs one instruction and stops with SIGTRAP; the last step
    // is the system call that ends the process. Any other signal is passed on.
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SINGLESTEP, child, NULL, (void *)(long)signal) != 0)
            return fail("ptrace");
        ++*steps;
        if (waitpid(child, &status, 0) != child)
            return fail("waitpid");
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    }
}

int main(int argc, char *argv[])
{
    if (argc < 3) {
        (void)fputs("usage: count-steps COUNT-FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 125;
    }
    // Opened first, so that a bad path fails before the program runs.
    FILE *out = fopen(argv[1], "w");
    if (out == NULL) {
        (void)fail(argv[1]);
        return 125;
    }

    unsigned long long steps = 0;
    int status = trace(&argv[2], &steps);
    int written = status < 0 ? 0 : fprintf(out, "%llu\n", steps);
    if (fclose(out) != 0 || written < 0) {
        (void)fail(argv[1]);
        return 125;
    }
    return status < 0 ? 125 : status;
}
