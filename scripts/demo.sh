#!/usr/bin/env bash
# Runs the real Device Updater against a simulated device and a freshly made sample image,
# so a whole update can be watched with no hardware.
#   scripts/demo.sh            start the demo (on the current display)
#   scripts/demo.sh --check    afterwards: compare what the device received with the image
# DEMO_DIR (default /tmp/device-updater-demo) holds the image, the device file and the bytes
# the device received. Edit $DEMO_DIR/device.conf (delete or restore the [device] section) to
# unplug or plug the device; the program notices at its next search (Refresh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DEMO_DIR="${DEMO_DIR:-/tmp/device-updater-demo}"
PAYLOAD_SIZE="${PAYLOAD_SIZE:-262440}"   # 486 blocks of 540 bytes
tools="$BUILD_DIR/tools/hidsim"

if [ "${1:-}" = "--check" ]; then
  # Every report the device received is 65 bytes: [0, 1, index, 0, 0, 60 payload bytes].
  python3 - "$DEMO_DIR/received.bin" "$DEMO_DIR/payload.bin" <<'PY'
import sys
received = open(sys.argv[1], "rb").read()
payload = open(sys.argv[2], "rb").read()
blocks = len(payload) // 540
reports = [received[i:i + 65] for i in range(0, len(received), 65)]
data = b"".join(r[5:65] for r in reports if len(r) == 65 and r[1] == 1)
expected = payload[:blocks * 540]
print(f"received {len(reports)} reports, {len(data)} payload bytes; image has {blocks} blocks ({len(expected)} bytes)")
sys.exit(0 if data == expected else 1)
PY
  echo "the device received exactly the image's payload"
  exit 0
fi

"$ROOT/scripts/setup.sh"
configure "$BUILD_DIR"
build "$BUILD_DIR" DeviceUpdater hidsim_preload make_sample_image

mkdir -p "$DEMO_DIR"
rm -f "$DEMO_DIR/received.bin"
"$tools/make_sample_image" --format 2 --vid 0x3703 --pid 0x0001 --manufacturer VEK \
    --product "Sample Device" --version 2.1.0 --payload-size "$PAYLOAD_SIZE" --delay 2 \
    "$DEMO_DIR/sample.bin"
# The payload as the image carries it, for --check.
"$tools/make_sample_image" --format 0 --payload-size "$PAYLOAD_SIZE" --notes "" "$DEMO_DIR/payload-image.bin"
tail -c "$PAYLOAD_SIZE" "$DEMO_DIR/payload-image.bin" > "$DEMO_DIR/payload.bin"

cat > "$DEMO_DIR/device.conf" <<CONF
# One simulated device in its update mode; a full-speed endpoint takes one report per 1 ms.
[device]
path = sim:demo
vendor_id = 0x3703
product_id = 0x0001
manufacturer = VEK
product = Sample Device
version = 2.0.9
updated_version = 2.1.0
report_period_us = 1000
CONF

echo "Sample image: $DEMO_DIR/sample.bin ($PAYLOAD_SIZE payload bytes). Choose it with Select File..., then Start Update."
echo "Afterwards: scripts/demo.sh --check"
HIDSIM_CONFIG="$DEMO_DIR/device.conf" HIDSIM_RECEIVED="$DEMO_DIR/received.bin" \
  LD_PRELOAD="$tools/libhidsim_preload.so" \
  "$(app_binary "$BUILD_DIR")"
