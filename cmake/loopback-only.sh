#!/bin/sh
# Runs a test program in a network namespace of its own that holds only loopback, so a test
# that forgets its settings file can never reach the head or the UDP output address of another
# machine. CTest runs every GoogleTest program through this (see Layer.cmake).
#   loopback-only.sh PROGRAM [ARGS...]
# Exit status 77 (CTest's "skipped") where no namespace can be made: not root and no user
# namespaces.
set -u
PATH="$PATH:/usr/sbin:/sbin"
if [ "${1:-}" = "--inside" ]; then
    shift
    ip link set lo up || { echo "loopback-only: cannot bring up the loopback interface" >&2; exit 1; }
    LOOPBACK_ONLY=1 exec "$@"
fi
# Listing the tests (the build does it) opens no connection.
for argument in "$@"; do
    [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done
if unshare --net true 2>/dev/null; then
    exec unshare --net "$0" --inside "$@"
fi
if unshare --user --map-root-user --net true 2>/dev/null; then
    exec unshare --user --map-root-user --net "$0" --inside "$@"
fi
echo "loopback-only: SKIPPED $1: no network namespace can be made here (unshare --net needs root" \
     "or user namespaces), and this test must not run where it could reach another machine" >&2
exit 77
