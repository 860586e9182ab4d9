#!/bin/bash
# The checks, run inside the guest as its first program (see run.sh): USB HID gadgets on
# dummy_hcd play the units, tools/hidgadget their firmware side. One line per check goes to
# /rig/results ("ok NAME" or "FAIL NAME: why"); the commands' output goes to /rig/log.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm; mount -t devpts devpts /dev/pts; mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp; mount -t tmpfs tmpfs /run; mkdir -p /run/lock /run/user
. /rig/env
exec >>/rig/log 2>&1
here="$ROOT/tests/kernel"
. "$here/units.sh"

cli="$BUILD_DIR/device-updater-cli"
export HOME=/tmp/home; mkdir -p "$HOME"

modprobe -a libcomposite usb_f_hid usbhid hid_generic
modprobe dummy_hcd num=2
mount -t configfs none /sys/kernel/config
/usr/lib/systemd/systemd-udevd --daemon

. "$here/core-checks.sh"

echo done > /rig/progress
sync
echo o > /proc/sysrq-trigger
sleep 10
