#!/usr/bin/env bash
# The window program's library (app/, ui/, style/) includes nothing from the console program
# (cli/): what both front ends need lives in the engine (station/, update/, ...) or the kit.
#   window_includes_test.sh SOURCE_DIR
set -euo pipefail

cd "$1"
[ -d app ] && [ -d ui ] && [ -d style ] || { echo "no app/, ui/ or style/ under $1" >&2; exit 1; }
console='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]cli/'

if grep -rEn --include='*.h' --include='*.cpp' "$console" app ui style; then
  echo "the window program includes the console program's files; move what both need into the" >&2
  echo "engine (station/ for the stations) or the kit (ARCHITECTURE.md)" >&2
  exit 1
fi

echo "app/, ui/ and style/ include nothing from cli/"
