#!/usr/bin/env bash
# The programs against a real kernel's USB stack: boots a throw-away QEMU guest (Debian's
# kernel; this machine's root shared read-only, with a memory layer over it) in which USB HID
# gadgets on dummy_hcd play the units and tools/hidgadget their firmware, runs the checks in
# checks.sh there, and prints one line per check and "N passed, M failed" at the end.
#   tests/kernel/run.sh                 the build in BUILD_DIR (default: build)
#   tests/kernel/run.sh --require-windows   as .ci/run does: the Windows console program of
#       WINDOWS_BUILD_DIR (default: build-windows, scripts/build-windows.sh) must be there;
#       without the flag its checks say "not run" when it is not
# Needs qemu-system-x86 (scripts/setup.sh --kernel); the guest's kernel comes from Debian's
# archive (prepare-guest.sh, cached outside the checkout).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_dir="$(cd "${BUILD_DIR:-$root/build}" && pwd)"
windows_build_dir="${WINDOWS_BUILD_DIR:-$root/build-windows}"
require_windows=0
case "${1:-}" in
  --require-windows) require_windows=1 ;;
  "") ;;
  *) echo "usage: tests/kernel/run.sh [--require-windows]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" --kernel >&2 || { echo "kernel checks: not run, the emulator could not be installed (scripts/setup.sh --kernel)"; exit 1; }
if ! qemu-system-x86_64 --version >/dev/null 2>&1; then
  echo "kernel checks: not run, qemu-system-x86_64 cannot run here"
  exit 1
fi
for program in device-updater-cli tools/hidgadget/hidgadget; do
  [ -x "$build_dir/$program" ] || { echo "kernel checks: not run, $build_dir/$program is not built"; exit 1; }
done

work="$("$here/prepare-guest.sh")"
rig="$(mktemp -d "${TMPDIR:-/tmp}/du-kernel.XXXXXX")"
# The guest's console and the commands' output stay for a look after the run, however it ends.
trap 'cat "$rig/console" "$rig/log" > "$build_dir/kernel-checks.log" 2>/dev/null
      rm -rf "$build_dir/kernel-shots"; [ -d "$rig/shots" ] && cp -r "$rig/shots" "$build_dir/kernel-shots"; rm -rf "$rig"' EXIT
chmod 0777 "$rig"

# The Windows console program runs in the guest from its build folder. What it needs under
# Wine is made here: the test-only cfgmgr32 stand-in (MinGW-w64 is this machine's), built into
# the rig's folder, and the Windows tests' prefix (made once, kept in the build folder) with
# winebus on the hidraw nodes (Wine 8 opens them only with SDL off). The guest runs on a memory
# layer over that prefix (a prefix of Debian's Wine is some 700 MB: too big to make in the
# guest's memory at each boot).
wine_missing=""
wine_prefix="$windows_build_dir/wine-prefix"
winebus_on_hidraw() {
  grep -A8 -F '[System\\CurrentControlSet\\Services\\winebus]' "$wine_prefix/system.reg" | grep -qF '"Enable SDL"=dword:00000000' && return 0
  WINEPREFIX="$wine_prefix" WINEDEBUG=-all wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
    /v "Enable SDL" /t REG_DWORD /d 0 /f < /dev/null && WINEPREFIX="$wine_prefix" wineserver -w
}
if [ ! -f "$windows_build_dir/device-updater-cli.exe" ]; then
  wine_missing="$windows_build_dir/device-updater-cli.exe is not built (scripts/build-windows.sh)"
elif ! "$root/tests/wine/build.sh" "$rig/wine" > "$rig/wine-build.log" 2>&1; then
  wine_missing="the cfgmgr32 stand-in did not build (tests/wine/build.sh): $(tail -n 1 "$rig/wine-build.log")"
elif ! { WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$root/packaging/windows/wine-prefix.sh" &&
         winebus_on_hidraw; } > "$rig/wine-prefix.log" 2>&1; then
  wine_missing="the Wine prefix $wine_prefix could not be made: $(tail -n 1 "$rig/wine-prefix.log")"
fi
cat > "$rig/env" <<ENV
ROOT='$root'
BUILD_DIR='$build_dir'
CHECKS='${DU_KERNEL_CHECKS:-}'
STAND_IN=/rig/wine/cfgmgr32.dll
WINE_REQUIRED=$require_windows
ENV
printf 'WINDOWS_BUILD_DIR=%q\nWINE_PREFIX=%q\nWINE_MISSING=%q\n' "$(cd "$windows_build_dir" 2>/dev/null && pwd || echo "$windows_build_dir")" \
  "$(cd "$wine_prefix" 2>/dev/null && pwd || echo "$wine_prefix")" "$wine_missing" >> "$rig/env"

# KVM only where the host's CPU virtualisation is real (kvm_intel, kvm_amd); else TCG.
accel=tcg
if [ -w /dev/kvm ] && grep -qE '^kvm_(intel|amd) ' /proc/modules 2>/dev/null; then accel=kvm; fi

share() { echo "local,path=$1,mount_tag=$2,security_model=none,multidevs=remap${3:+,$3}"; }
timeout --foreground "${DU_KERNEL_TIMEOUT:-600}" qemu-system-x86_64 -accel "$accel" -cpu max,-smap -smp 2 -m "${DU_KERNEL_MEMORY:-1024}" \
  -display none -monitor none -serial "file:$rig/console" -no-reboot \
  -kernel "$work/vmlinuz" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 du.init=$here/checks.sh du.systemd=1 systemd.show_status=0" \
  -virtfs "$(share / hostroot readonly=on)" -virtfs "$(share "$work/layer" guestlayer readonly=on)" \
  -virtfs "$(share "$rig" rig)" </dev/null || echo "kernel checks: the guest ended with status $?"

if [ ! -s "$rig/results" ]; then
  echo "kernel checks: the guest ran no check; its console said:"
  tail -n 30 "$rig/console"
  exit 1
fi
cat "$rig/results"
passed=$(grep -c '^ok ' "$rig/results" || true)
failed=$(grep -c '^FAIL ' "$rig/results" || true)
not_run=$(grep -c '^not run ' "$rig/results" || true)
grep -q '^done$' "$rig/progress" 2>/dev/null || { echo "FAIL the guest stopped before its last check"; failed=$((failed + 1)); }
[ "$not_run" -eq 0 ] || echo "$not_run check(s) not run (the reason is on each line)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
