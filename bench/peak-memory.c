// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// peak-memory: runs PROGRAM, with peak-memory's standard streams and
// environment, and writes on standard error its own resident high-water
// mark in KiB, VmHWM, read as it stops on its way out (PTRACE_O_TRACEEXIT):
// after its exec only, none of the process that started it. It exits with
// PROGRAM's status, or 128 and its signal.
//
// usage: peak-memory PROGRAM [ARGUMENT...]   (PROGRAM is a path)
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        (void)fputs("usage: peak-memory PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) == 0)
            execv(argv[1], &argv[1]);
        perror(argv[1]);
        _exit(127);
    }
    // A traced exec stops the child with SIGTRAP before its first instruction.
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, child, NULL, (void *)(PTRACE_O_EXITKILL | PTRACE_O_TRACEEXIT)) != 0) {
        perror("peak-memory");
        return 1;
    }
    long kib = -1;
    int signal = 0;
    while (ptrace(PTRACE_CONT, child, NULL, (void *)(long)signal) == 0 && waitpid(child, &status, 0) == child &&
           WIFSTOPPED(status)) {
        signal = 0;
        if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            signal = WSTOPSIG(status);
            continue;
        }
        char path[64], text[8192];
        (void)snprintf(path, sizeof path, "/proc/%d/status", (int)child);
        FILE *f = fopen(path, "r");
        size_t length = f != NULL ? fread(text, 1, sizeof text - 1, f) : 0;
        if (f != NULL)
            (void)fclose(f);
        text[length] = '\0';
        const char *line = strstr(text, "\nVmHWM:");
        if (line == NULL || sscanf(line, "\nVmHWM: %ld kB", &kib) != 1)
            kib = -1;
    }
    if (kib < 0 || fprintf(stderr, "%ld\n", kib) < 0)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
