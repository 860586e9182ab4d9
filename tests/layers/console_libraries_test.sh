#!/usr/bin/env bash
# The console program links no window library: none of the libraries that only drawing needs
# (fonts, images, the X client) may appear among the shared libraries it loads.
#   console_libraries_test.sh CONSOLE_PROGRAM WINDOW_PROGRAM
# The window program, which must load them, shows that the check can see them at all.
set -euo pipefail

console="$1"
window="$2"
window_only='lib(freetype|png[0-9]*|jpeg|X11)\.so'

libraries() {
  # ldd lists what the program loads, what its libraries load included.
  ldd "$1" | awk '{ print $1 }'
}

if ! libraries "$window" | grep -Eq "$window_only"; then
  echo "the check sees none of the window libraries in $window either; ldd printed:" >&2
  ldd "$window" >&2
  exit 1
fi

found="$(libraries "$console" | grep -E "$window_only" || true)"

if [ -n "$found" ]; then
  echo "$console loads libraries of the window program: $(echo $found)" >&2
  echo "a library of the console program links a window layer (CMakeLists.txt, ARCHITECTURE.md)" >&2
  exit 1
fi

echo "$console loads no window library"
