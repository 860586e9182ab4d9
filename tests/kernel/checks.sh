#!/bin/bash
# The checks, run inside the guest as its first program (see run.sh): USB HID gadgets on
# dummy_hcd play the units, tools/hidgadget their firmware side. One line per check goes to
# /rig/results ("ok NAME", "FAIL NAME: why" or "not run NAME: why"); the commands' output goes
# to /rig/log.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# As the first program it mounts what it needs; under systemd (du.systemd=1) that is done.
if [ $$ -eq 1 ]; then
  mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
  mkdir -p /dev/pts /dev/shm; mount -t devpts devpts /dev/pts; mount -t tmpfs tmpfs /dev/shm
  mount -t tmpfs tmpfs /tmp; mount -t tmpfs tmpfs /run; mkdir -p /run/lock /run/user
fi
. /rig/env
exec >>/rig/log 2>&1
here="$ROOT/tests/kernel"
. "$here/units.sh"

cli="$BUILD_DIR/device-updater-cli"
export HOME=/tmp/home; mkdir -p "$HOME"

modprobe -a libcomposite usb_f_hid usbhid hid_generic
modprobe dummy_hcd num=2
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config
start_udev

make_unit 1 RIG-A 0x0102
make_unit 2 RIG-B 0x0103

# The firmware: 100 blocks of random bytes, packed as a format-2 image of version 2.0.0 that
# the unit finishes for a second after its last block.
head -c 54000 /dev/urandom > "$work/firmware.raw"
"$cli" pack "$work/firmware.raw" -o "$work/image.bin" --vendor-id 0x9527 --product-id 0xc157 \
    --manufacturer VEK --product "Rig Unit" --version 2.0.0 --post-update-delay 1 > "$work/pack.out" 2>&1
image="$work/image.bin"
check "pack: a format-2 image of the firmware" expect_in "$work/pack.out" "format 2, 9527:c157" "100 blocks of 540 bytes"
updating=(--expect "$work/firmware.raw" --restart --updated-version 2.0.0)

# The groups of checks: all, or those named in DU_KERNEL_CHECKS (run.sh).
groups="${CHECKS:-core package session window wine}"
case " $groups " in *" session "*) start_session ;; esac
for group in $groups; do
  . "$here/$group-checks.sh"
done

echo done > /rig/progress
sync
echo o > /proc/sysrq-trigger
sleep 10
