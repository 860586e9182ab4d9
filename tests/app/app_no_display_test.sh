#!/usr/bin/env bash
# The window program with no display to open (DISPLAY not set, or naming a display nobody
# serves, as over SSH): it ends by itself with 1, no signal, and writes exactly one line that
# says no display could be opened and that device-updater-cli works without one, in the
# language the window would speak.
# Usage: app_no_display_test.sh "/path/to/Device Updater"
set -u
app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work"

fail() { echo "FAIL: $*"; exit 1; }

# A display number nobody serves: no socket of that number exists.
free=""
for n in $(seq 917 999); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { free=":$n"; break; }
done

for display in "" "$free"; do
  if [ -z "$display" ]; then
    timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C "$app" >"$work/out" 2>"$work/err"
  else
    timeout 30 env -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C DISPLAY="$display" "$app" >"$work/out" 2>"$work/err"
  fi
  code=$?
  what="DISPLAY='${display}'"
  [ "$code" -eq 1 ] || fail "$what: exit code $code, expected 1 (124: it hung; above 128: a signal)"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$what: $(wc -l < "$work/err") lines on the error stream: $(cat "$work/err")"
  grep -q 'no display could be opened' "$work/err" || fail "$what: the line does not say so: $(cat "$work/err")"
  grep -q 'device-updater-cli' "$work/err" || fail "$what: the line does not name the console program: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what: wrote to standard output: $(cat "$work/out")"
  echo "$what: $(cat "$work/err")"
done
# In the language of the first start: the locale's (nothing is saved by such a start).
timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG=zh_CN.UTF-8 "$app" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 1 ] || fail "LANG=zh_CN: exit code $code, expected 1"
grep -q '无法打开显示' "$work/err" || fail "LANG=zh_CN: the line is not in Simplified Chinese: $(cat "$work/err")"
grep -q 'device-updater-cli' "$work/err" || fail "LANG=zh_CN: the line does not name the console program: $(cat "$work/err")"
[ ! -e "$HOME/Documents/VEK_ODM/USB_HID_Updater/config.cfg" ] || fail "a start without a display saved a language"
echo "LANG=zh_CN: $(cat "$work/err")"
echo "no display ok"
