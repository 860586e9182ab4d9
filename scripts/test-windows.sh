#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (scripts/build-windows.sh) and runs the tests
# that make sense on Windows under Wine on a virtual display: every test of the suite except
# the umockdev ones and those that preload the simulated hidapi into a program (LD_PRELOAD).
# The suite's tests use the simulated device (tools/hidsim). CTEST_ARGS adds ctest options
# (-R ...). Then the programs built for release, with hidapi's real Windows backend, against
# units emulated with umockdev (tests/wine/real-hid-test.sh: a test-only cfgmgr32 stand-in and
# Wine's winebus; FLASH_RUNS sets its repeated flash, 50 by default). Then the installer: signed,
# installed, upgraded and removed in a copy of the test prefix (scripts/check-windows-installer.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
WINDOWS_TESTS=ON WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR" "$ROOT/scripts/build-windows.sh"

export WINEPREFIX="$WINDOWS_BUILD_DIR/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or browser engine to install
"$ROOT/packaging/windows/wine-prefix.sh"

export CTEST_ARGS="${CTEST_ARGS:-}"   # split into words by the shell below, as in test.sh
start=$SECONDS
cd "$WINDOWS_BUILD_DIR"
# One wineserver for the whole run (a start costs seconds), ended with the display. The
# tests run one at a time: the user's shell folders that some of them redirect belong to
# the prefix's one user.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  wineserver --persistent
  trap "wineserver --kill" EXIT
  wineboot >/dev/null 2>&1 </dev/null
  ctest --output-on-failure --timeout 300 ${CTEST_ARGS:-}
'
echo "test-windows: the tests ran in $((SECONDS - start)) s"

start=$SECONDS
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$ROOT/tests/wine/real-hid-test.sh" "$WINDOWS_BUILD_DIR"
echo "test-windows: the real HID path's cases ran in $((SECONDS - start)) s"

version="$(grep -oP '^project\(DeviceUpdater VERSION \K[0-9.]+' "$ROOT/CMakeLists.txt")"
name="device-updater-$version-windows-x64"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$ROOT/scripts/check-windows-installer.sh" \
  "$ROOT/dist/$name.zip" "$ROOT/dist/$name.msi" "$version" "$WINEPREFIX"
