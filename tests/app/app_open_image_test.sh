#!/usr/bin/env bash
# The real app binary on the current X display, opened by an image: started with an image as
# its one argument (a relative path with spaces, from the folder it was started in), its window
# shows that image; a window started without one shows none. While a window runs, a later start
# with an image hands it over: the running window shows it as a window started with it does and
# comes to the front, and the later start ends with 0 without a window. A later start whose
# command line names no one existing file (two files, a file that is not there, a folder, a path
# split at its space) only brings the window to the front. "Shows" is judged by the window's
# pixels, compared with the window a start with the same image drew (ImageMagick's signature).
# Usage: app_open_image_test.sh "/path/to/Device Updater" SOURCE_DIR
set -u
app="$1"
src="$2"
work="$(mktemp -d)"
export HOME="$work/home"
# A session folder of its own: nothing else on the machine shares the single-instance lock.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/my images" "$work/a folder"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""; other=""
trap 'kill $pid $other 2>/dev/null; wait $pid $other 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

cp "$src/fuzz/corpus/v2.bin" "$work/my images/fw one.bin"
cp "$src/fuzz/corpus/v0.bin" "$work/other.bin"

# start_window [ARG...]: starts the program in the folder "my images" and waits for its window.
start_window() {
  (cd "$work/my images" && exec env -u LC_ALL -u LC_MESSAGES -u LANG "$app" "$@" >"$work/app.log" 2>&1) &
  pid=$!
  win=""
  for _ in $(seq 1 300); do
    win=$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then
      geometry=$(xdotool getwindowgeometry "$win" 2>/dev/null | awk '/Geometry/ {print $2}')
      [ "$geometry" = "350x382" ] && return 0
    fi
    sleep 0.1
  done
  echo "the program: $(kill -0 "$pid" 2>/dev/null && echo running || echo ended); what it printed:"
  cat "$work/app.log"
  for w in $(xdotool search --name 'Device Updater' 2>/dev/null); do
    echo "a window: '$(xdotool getwindowname "$w" 2>/dev/null)' $(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ {print $2}')"
  done
  fail "no window for a start with: $*"
}

stop_window() {
  kill -TERM "$pid"
  wait "$pid"
  pid=""
}

signature() { import -window "$win" png:- 2>/dev/null | identify -format '%#' - 2>/dev/null; }

# The window's pixels once they stayed the same over three looks in a row.
settled_signature() {
  local last="" same=0 now
  for _ in $(seq 1 200); do
    now="$(signature)"
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && { echo "$now"; return 0; }
    else
      same=0
    fi
    last="$now"
    sleep 0.1
  done
  echo "unsettled"
}

# Waits until the window shows the pixels $1.
wait_for_signature() {
  local now=""
  for _ in $(seq 1 30); do
    now="$(settled_signature)"
    [ "$now" = "$1" ] && return 0
  done
  return 1
}

source "$(dirname "${BASH_SOURCE[0]}")/other_window.sh"

wait_for_focus_back() {
  for _ in $(seq 1 100); do
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$win" ] && return 0
    sleep 0.1
  done
  fail "the window did not come to the front after a later start with: $*"
}

# later_start FOLDER ARG...: a second start from FOLDER; it must end with 0 and bring the first
# window to the front, which by then has handled what it was handed.
later_start() {
  local folder="$1"; shift
  focus_other_window
  (cd "$folder" && timeout 30 "$app" "$@" >/dev/null 2>&1)
  local code=$?
  [ "$code" -eq 0 ] || fail "a later start with '$*' ended with $code"
  wait_for_focus_back "$@"
  count=$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | wc -l)
  [ "$count" -eq 1 ] || fail "$count windows after a later start with '$*'"
  kill -0 "$pid" 2>/dev/null || fail "the first window ended after a later start with '$*'"
}

# What a window started with each image shows, and one started with none.
start_window "fw one.bin"
xdotool windowfocus --sync "$win"
shown_image="$(settled_signature)"
stop_window

start_window "$work/other.bin"
xdotool windowfocus --sync "$win"
shown_other="$(settled_signature)"
stop_window

start_window
xdotool windowfocus --sync "$win"
shown_none="$(settled_signature)"

[ "$shown_image" != unsettled ] && [ "$shown_none" != unsettled ] && [ "$shown_other" != unsettled ] \
  || fail "a window never stopped changing"
[ "$shown_image" != "$shown_none" ] || fail "a start with an image shows what a start without one shows"
[ "$shown_image" != "$shown_other" ] || fail "two different images look the same"

# Handed over by a later start, from another folder and by a relative path with a space.
later_start "$work" "my images/fw one.bin"
wait_for_signature "$shown_image" || fail "the window does not show the image a later start handed over"

# Command lines that name no one existing file change nothing.
while IFS='|' read -r what a b; do
  args=("$a"); [ -n "$b" ] && args+=("$b")
  later_start "$work" "${args[@]}"
  [ "$(settled_signature)" = "$shown_image" ] || fail "a later start with $what changed the window"
done <<LIST
two files|$work/my images/fw one.bin|$work/other.bin
a file that is not there|$work/missing.bin|
a folder|$work/a folder|
a path split at its space|$work/my images/fw|one.bin
LIST

later_start / "$work/other.bin"
wait_for_signature "$shown_other" || fail "the window does not show the second image handed over"

stop_window
echo "open ok: a start with an image shows it; later starts hand their image to the running window and nothing else"
