#!/usr/bin/env bash
# Starts the real app binary on the current X display and checks its window: title,
# size, and that a second start hands over and leaves exactly one window.
# Usage: app_window_test.sh "/path/to/Device Updater"
set -u
app="$1"
export HOME="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$HOME"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$app" >/dev/null 2>&1 &
pid=$!

# The window is built, then rebuilt when it switches to the native title bar: read it only
# once a visible one answers.
win=""; title=""; geometry=""
for _ in $(seq 1 300); do
  win=$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | head -n 1)
  if [ -n "$win" ]; then
    title=$(xdotool getwindowname "$win" 2>/dev/null) || title=""
    geometry=$(xdotool getwindowgeometry "$win" 2>/dev/null | awk '/Geometry/ {print $2}')
    [ -n "$title" ] && [ "$geometry" = "350x382" ] && break
  fi
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled 'Device Updater' appeared"
[ "$title" = "Device Updater" ] || fail "title is '$title'"
[ "$geometry" = "350x382" ] || fail "window is $geometry, expected 350x382"

timeout 30 "$app" >/dev/null 2>&1
second=$?
[ "$second" -eq 0 ] || fail "second start ended with $second"

count=$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || fail "$count windows after a second start"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended"

echo "window ok: '$title' $geometry, one window after a second start"
