#!/bin/sh
# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Under a data, an address-space and a stack limit, each from 0 KiB up, each
# run of vecsum prints the line alone with status 0, or prints nothing and
# says why with another status or is ended by a signal: never a part of the
# line, never a silent status. Under 64 KiB of stack or more it prints the
# line. Skips (77) where the limits do not hold, as under qemu-user.
#
# usage: tests/limits.sh EXE EXPECTED-LINE
set -u
exe=$1 line=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
for option in -d -v -s; do
    limit=0 in_a_row=0 last=""
    echo "ulimit $option:"
    while [ "$in_a_row" -lt 8 ] && [ "$limit" -le 65536 ]; do
        timeout 10 env -i sh -c 'ulimit -S "$1" "$2" && exec "$0"' "$exe" "$option" "$limit" \
            < /dev/null > "$work/out" 2> "$work/err"
        status=$?
        if [ "$status" -eq 0 ] && cmp -s "$work/out" "$line" && [ ! -s "$work/err" ]; then
            kind="prints the line"
        elif [ "$option" = -s ] && [ "$limit" -ge 64 ]; then
            kind="FAILS with status $status under 64 KiB of stack or more"
        elif [ ! -s "$work/out" ] && [ "$status" -gt 128 ]; then
            kind="prints nothing, ends by signal $((status - 128))"
        elif [ ! -s "$work/out" ] && [ "$status" -gt 0 ] && [ -s "$work/err" ]; then
            kind="prints nothing, says why, status $status"
        else
            kind="FAILS with status $status, $(wc -c < "$work/out") bytes out, $(wc -c < "$work/err") on standard error"
        fi
        [ "$kind" = "$last" ] || echo "  from $limit KiB: $kind ($(head -n 1 "$work/err"))"
        last=$kind
        case "$option $limit $kind" in
        "-v 0 prints the line") echo "skipped: this system starts vecsum under an address-space limit of 0"; exit 77 ;;
        *" prints the line") in_a_row=$((in_a_row + 1)) ;;
        *" FAILS"*) exit 1 ;;
        *) in_a_row=0 ;;
        esac
        limit=$((limit + 4))
    done
    [ "$in_a_row" -eq 8 ] || { echo "  FAILS: it never prints the line"; exit 1; }
done
