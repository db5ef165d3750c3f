#!/bin/sh
# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# What vecsum does with files and processes, as strace shows it, and that it
# prints the line: it creates or changes no file, starts no process, and opens
# and reads none but, linked dynamically, its libraries, as the loader does.
# Skips (77) where strace is missing or cannot trace, as without ptrace.
#
# usage: tests/syscalls.sh EXE static|dynamic EXPECTED-LINE
set -u
exe=$1 linking=$2 line=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
strace -qq -e trace=none true 2> "$work/why" ||
    { echo "skipped: strace cannot trace here: $(head -n 1 "$work/why")"; exit 77; }
strace -qq -o "$work/calls" -e trace=%file,%process,read,readv,pread64,preadv,preadv2,truncate,ftruncate,fchmod,fchown,fallocate,fsetxattr,fremovexattr,bind \
    "$exe" < /dev/null > "$work/out"
status=$?
cmp -s "$work/out" "$line" && [ "$status" -eq 0 ] ||
    { echo "under strace, $exe ends with $status and prints: $(cat "$work/out")"; exit 1; }
# The loader opens its libraries read-only, with O_LARGEFILE on a 32-bit system.
loader='^(access|(new)?fstatat(64)?|statx|stat64|read|pread64)\(|^openat\(AT_FDCWD, "[^"]*", O_RDONLY(\|O_LARGEFILE)?(\|O_CLOEXEC)?\)'
[ "$linking" = dynamic ] || loader='^$'
# Told dynamic, it must be: a static vecsum would let a loader's calls through.
[ "$linking" = static ] || grep -q '^openat(.*/lib[^"]*\.so[."]' "$work/calls" ||
    { echo "$exe loads no library: it is not dynamic"; exit 1; }
! sed '1{/^execve(/d}' "$work/calls" | grep -Ev -e '^exit_group\(' -e '^\+\+\+ exited' -e "$loader" ||
    { echo "$exe makes the calls above, of files or processes"; exit 1; }
echo "ok: $exe prints the line, and opens no file but to read its libraries, if any"
