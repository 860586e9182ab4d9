#!/usr/bin/env bash
# Starts the real app binary on the current X display and checks its window: title, size,
# the language key a first run stores under the C locale, and that a second start in the
# same user session hands over to the first: it ends with 0, opens no window, and the first
# window gets the keyboard focus back from another window; standard output and error that are
# closed at the start are the null device. SIGTERM then quits the idle program with 0.
# Usage: app_window_test.sh "/path/to/Device Updater"
set -u
app="$1"
export HOME="$(mktemp -d)"
# A session folder of its own: nothing else on the machine shares the single-instance lock.
export XDG_RUNTIME_DIR="$(mktemp -d)"
pid=""; other=""
trap 'kill $pid $other 2>/dev/null; wait $pid $other 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# No locale variable at all: the C locale, which names no language and no region. Standard
# output and error closed, as a launcher may start it: the program opens /dev/null there.
env -u LC_ALL -u LC_MESSAGES -u LANG "$app" >&- 2>&- &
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

for fd in 1 2; do
  target=$(readlink "/proc/$pid/fd/$fd")
  [ "$target" = "/dev/null" ] || fail "descriptor $fd, closed at the start, is '$target', not /dev/null"
done

key=$(tr -d '\0' < "$HOME/Documents/VEK_ODM/USB_HID_Updater/config.cfg" 2>/dev/null)
[ "$key" = "en-US" ] || fail "first run under the C locale stored '$key', expected 'en-US'"

# Another window takes the focus.
source "$(dirname "${BASH_SOURCE[0]}")/other_window.sh"
focus_other_window
[ "$(xdotool getwindowfocus -f)" = "$otherWin" ] || fail "the other window did not take the focus"

timeout 30 "$app" >/dev/null 2>&1
second=$?
[ "$second" -eq 0 ] || fail "second start ended with $second"

focus=""
for _ in $(seq 1 100); do
  focus=$(xdotool getwindowfocus -f 2>/dev/null)
  [ "$focus" = "$win" ] && break
  sleep 0.1
done
[ "$focus" = "$win" ] || fail "the first window did not get the focus back after a second start (focus: $focus)"

count=$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || fail "$count windows after a second start"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended"

# With no update running, SIGTERM quits the way the close button does.
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the idle program"
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || fail "SIGTERM on the idle program ended it with $code, expected 0"

echo "window ok: '$title' $geometry, key $key; a second start focused the first window and left one window; SIGTERM quit with 0"
