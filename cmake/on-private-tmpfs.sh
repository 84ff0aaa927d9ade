#!/bin/sh
# Runs a program on a fresh tmpfs in a mount namespace of its own, so a test can put devices,
# FIFOs and links where a program's outputs go without touching a real file system; the tmpfs
# and everything on it go with the namespace.
#   on-private-tmpfs.sh FOLDER LISTING SETUP PROGRAM [ARGS...]
# The tmpfs covers FOLDER (an empty folder); SETUP, a shell script, runs in it first; then
# PROGRAM runs there with its own output and exit status. LISTING (a path outside FOLDER) then
# gets one line per entry of FOLDER, hidden ones too: name|type|size|MD5 (MD5 "-" unless a
# regular file). Exit status 99 where no such namespace can be made (not root), 98 when SETUP
# fails (mknod is not allowed everywhere).
set -u
PATH="$PATH:/usr/sbin:/sbin"
if [ "${1:-}" = "--inside" ]; then
    shift
    folder=$1 listing=$2 setup=$3
    shift 3
    mount -t tmpfs -o size=64m tmpfs "$folder" 2>/dev/null || exit 99
    cd "$folder" || exit 99
    sh -ec "$setup" >&2 || exit 98
    "$@"
    status=$?
    for entry in .* *; do
        [ "$entry" = . ] || [ "$entry" = .. ] && continue
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        sum=-
        [ -f "$entry" ] && [ ! -L "$entry" ] && sum=$(md5sum <"$entry" | cut -d' ' -f1)
        printf '%s|%s|%s|%s\n' "$entry" "$(stat -c %F "$entry")" "$(stat -c %s "$entry")" "$sum"
    done >"$listing"
    exit $status
fi
unshare --mount --propagation private true 2>/dev/null || exit 99
exec unshare --mount --propagation private "$0" --inside "$@"
