#!/usr/bin/env bash
# The Windows programs' real HID path under Wine (scripts/test-windows.sh runs it after the
# suite, on its display and in its prefix, with no wineserver running): builds the test-only
# cfgmgr32 stand-in and the units' side (tests/wine/build.sh), sets winebus to use the host's
# hidraw nodes, then runs tests/wine/real-hid-cases.sh inside wine-hid-unit's emulation, where
# the cases start their own wineserver. Prints the table of cases; fails when any case failed.
#   tests/wine/real-hid-test.sh WINDOWS_BUILD_DIR
#   FLASH_RUNS=N    the flashes in a row of the repeated case (default 50: about a minute)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
: "${WINEPREFIX:?}" "${DISPLAY:?}"
source "$HERE/../../scripts/common.sh"

tools="$("$HERE/build.sh" "$BUILD/wine-hid")"
work="$(mktemp -d)"
keep="$BUILD/wine-hid/last-run"
# The last run's screenshot and last outputs are kept to look at; the cases' status is the script's.
trap 'set +e; rm -rf "$keep"; mkdir -p "$keep"; cp "$work"/*.png "$work"/out "$work"/err "$keep"/ 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/ctl"

# Wine 8's winebus starts its udev bus (the host's hidraw nodes) only with SDL off.
wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v "Enable SDL" /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
# The units' device entries of an earlier run go: one that a run left half made would keep Wine
# from installing that unit again (no unit is plugged in here, so nothing is being installed).
for bus in WINEBUS HID; do
  wine reg delete "HKLM\\System\\CurrentControlSet\\Enum\\$bus\\VID_9527&PID_C157&MI_00" /f >/dev/null 2>&1 </dev/null || true
done
wineserver -k 2>/dev/null || true
wineserver -w

export CTL="$work/ctl" WORK="$work" STAND_IN="$tools/cfgmgr32.dll" FLASH_RUNS="${FLASH_RUNS:-50}"
export CLI="$BUILD/device-updater-cli.exe" GUI="$(app_binary "$BUILD").exe" MAKE_IMAGE="$BUILD/tools/hidsim/make_sample_image.exe"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;cfgmgr32=n,b"
LD_PRELOAD=libumockdev-preload.so.0 "$tools/wine-hid-unit" "$CTL" -- bash "$HERE/real-hid-cases.sh"
