#!/usr/bin/env bash
# Resident memory of Velquin during live scanning at 1920x1080.
#   bench/velquin-shell/measure-rss.sh [minutes] [build-dir]
# Starts Xvfb on a free display, the head simulator on a free port and Velquin against it,
# then prints VmRSS every 30 seconds. Report only: it never fails on a figure.
set -euo pipefail
minutes=${1:-3}
build=${2:-build}
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/$build/bin"
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
port=$((20000 + RANDOM % 20000))

Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
"$bin/sonar-head-sim" --bind 127.0.0.1 --port "$port" --delay-ms 0 >/dev/null 2>&1 &
sim=$!
cleanup() {
  kill "${app:-}" 2>/dev/null || true
  kill "$sim" "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
printf '[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\n' > "$work/Velquin.INI"
DISPLAY=$display VELQUIN_INI="$work/Velquin.INI" VELQUIN_HEAD_PORT=$port XDG_CONFIG_HOME="$work" \
  "$bin/Velquin" >/dev/null 2>&1 &
app=$!
sleep 5  # let the window come up and connect
samples=$((minutes * 2))
for ((i = 0; i <= samples; i++)); do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  printf '%4ds  VmRSS %6d kB\n' $((i * 30)) "$rss"
  [ "$i" -lt "$samples" ] && sleep 30
done
