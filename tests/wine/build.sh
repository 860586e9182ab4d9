#!/usr/bin/env bash
# Builds the two test-only pieces of the Windows programs' real HID path under Wine into OUT
# (default: build-wine-hid/ of the checkout): cfgmgr32.dll (MinGW-w64: the four configuration
# manager functions hidapi's Windows backend needs and Wine lacks, the rest forwarded to Wine's
# setupapi) and wine-hid-unit (Linux, on libumockdev: the units' side). Neither is ever shipped.
#   tests/wine/build.sh [OUT]
# Use: put cfgmgr32.dll beside the Windows program and run it with WINEDLLOVERRIDES=cfgmgr32=n,b;
# see tests/wine/README.md.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="${1:-$HERE/../../build-wine-hid}"
mkdir -p "$OUT"

x86_64-w64-mingw32-gcc-posix -std=c11 -O2 -Wall -Wextra -Werror -shared -static-libgcc \
  -o "$OUT/cfgmgr32.dll" "$HERE/cfgmgr32/cfgmgr32.c" "$HERE/cfgmgr32/cfgmgr32.def" -lsetupapi

# shellcheck disable=SC2046
g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$OUT/wine-hid-unit" "$HERE/unit/WineHidUnit.cpp" \
  $(pkg-config --cflags --libs umockdev-1.0)
echo "$OUT"
