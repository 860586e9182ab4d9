#!/usr/bin/env bash
# The programs against a real kernel's USB stack: boots a throw-away QEMU guest (Debian's
# kernel; this machine's root shared read-only, with a memory layer over it) in which USB HID
# gadgets on dummy_hcd play the units and tools/hidgadget their firmware, runs the checks in
# checks.sh there, and prints one line per check and "N passed, M failed" at the end.
#   tests/kernel/run.sh                 the build in BUILD_DIR (default: build)
# Needs qemu-system-x86 (scripts/setup.sh --kernel); the guest's kernel comes from Debian's
# archive (prepare-guest.sh, cached outside the checkout).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_dir="$(cd "${BUILD_DIR:-$root/build}" && pwd)"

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
cat > "$rig/env" <<ENV
ROOT='$root'
BUILD_DIR='$build_dir'
CHECKS='${DU_KERNEL_CHECKS:-}'
ENV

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
