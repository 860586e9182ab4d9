#!/usr/bin/env bash
# Builds make_close_images and redraws resources/close_dark.png and resources/close_light.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

c++ -std=c++17 -O2 -Wall -Wextra -o "$tmp/make_close_images" "$here/MakeCloseImages.cpp" \
    $(pkg-config --cflags --libs libpng)
"$tmp/make_close_images" "$root/resources"
