#!/bin/sh
# smoke
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
echo "ok boot" > /rig/results
uname -a >> /rig/results
echo done > /rig/progress
echo o > /proc/sysrq-trigger
