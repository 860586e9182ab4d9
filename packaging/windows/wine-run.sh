#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR). Its output
# goes through files, never a pipe: Wine's background services inherit the descriptors and
# would keep a pipe open after the program has ended. The exit code is the program's.
set -u
out="$(mktemp)"
err="$(mktemp)"
wine "$@" >"$out" 2>"$err" </dev/null
code=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$code"
