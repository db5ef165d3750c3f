# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# Sourced by the scripts that work in a fresh root, $root, removed at the end with $work, which holds it, for
# this $tree. in_root's mount and PID namespace, at its end, unmount what it mounted and kill every process it left.
tree=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
root=$work/root
trap 'rm -rf --one-file-system -- "$work"' EXIT
in_root() {  # in_root FOLDER COMMAND...: as a new login would, in FOLDER of the root
    # The root a mount of its own, as podman's storage needs.
    unshare --mount --pid --fork --kill-child --mount-proc="$root/proc" sh -c \
        'mount --rbind "$0" "$0" && mount --rbind /dev "$0/dev" && mount --rbind /sys "$0/sys" && exec "$@"' "$root" chroot "$root" \
        /usr/bin/env -i --chdir="$1" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 "${@:2}" < /dev/null
}
