#!/usr/bin/env bash
# Runs the real Device Updater against a simulated device and a freshly made sample image,
# so a whole update can be watched with no hardware.
#   scripts/demo.sh            start the demo (on the current display)
#   scripts/demo.sh --check    afterwards: compare what the device received with the image
#   scripts/demo.sh --all      no window: the console program writes three simulated devices
#                              side by side (flash --all; the third fails mid-way), then each
#                              device's bytes are compared with the image
# DEMO_DIR holds the image, the device file and the bytes the device received: by default a
# new folder of this run (device-updater-demo.XXXXXX in TMPDIR, else /tmp), so that two users
# or two runs never share one; --check looks at the last run's folder of this user (its name is
# kept in $XDG_RUNTIME_DIR, else ~/.cache). Edit $DEMO_DIR/device.conf (delete or restore the
# [device] section) to unplug or plug the device: a simulated device sends no hot-plug notice,
# so the window notices only at its next search (Refresh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

last_run_file="${XDG_RUNTIME_DIR:-$HOME/.cache}/device-updater-demo.last"

if [ -z "${DEMO_DIR:-}" ] && [ "${1:-}" = "--check" ]; then
  DEMO_DIR="$(cat "$last_run_file" 2>/dev/null || true)"
  [ -n "$DEMO_DIR" ] || { echo "no demo has run yet for this user; run scripts/demo.sh first" >&2; exit 1; }
elif [ -z "${DEMO_DIR:-}" ]; then
  DEMO_DIR="$(mktemp -d "${TMPDIR:-/tmp}/device-updater-demo.XXXXXX")"
fi
mkdir -p "$(dirname "$last_run_file")"
[ "${1:-}" = "--check" ] || echo "$DEMO_DIR" > "$last_run_file"
PAYLOAD_SIZE="${PAYLOAD_SIZE:-262440}"   # 486 blocks of 540 bytes
tools="$BUILD_DIR/tools/hidsim"

# Every report a device received is 65 bytes: [0, 1, index, 0, 0, 60 payload bytes].
# check_received RECEIVED: 0 when the payload reports carry exactly the image's whole blocks.
check_received() {
  python3 - "$1" "$DEMO_DIR/payload.bin" <<'PY'
import sys
received = open(sys.argv[1], "rb").read() if __import__("os").path.exists(sys.argv[1]) else b""
payload = open(sys.argv[2], "rb").read()
blocks = len(payload) // 540
reports = [received[i:i + 65] for i in range(0, len(received), 65)]
data = b"".join(r[5:65] for r in reports if len(r) == 65 and r[1] == 1)
expected = payload[:blocks * 540]
print(f"{sys.argv[1]}: received {len(reports)} reports, {len(data)} payload bytes; image has {blocks} blocks ({len(expected)} bytes)")
sys.exit(0 if data == expected else 1)
PY
}

if [ "${1:-}" = "--check" ]; then
  check_received "$DEMO_DIR/received.bin"
  echo "the device received exactly the image's payload"
  exit 0
fi

"$ROOT/scripts/setup.sh"
configure "$BUILD_DIR"
build "$BUILD_DIR" DeviceUpdater device-updater-cli hidsim_preload make_sample_image

mkdir -p "$DEMO_DIR"
rm -f "$DEMO_DIR/received.bin"
"$tools/make_sample_image" --format 2 --vid 0x3703 --pid 0x0001 --manufacturer VEK \
    --product "Sample Device" --version 2.1.0 --payload-size "$PAYLOAD_SIZE" --delay 2 \
    "$DEMO_DIR/sample.bin"
# The payload as the image carries it, for --check.
"$tools/make_sample_image" --format 0 --payload-size "$PAYLOAD_SIZE" --notes "" "$DEMO_DIR/payload-image.bin"
tail -c "$PAYLOAD_SIZE" "$DEMO_DIR/payload-image.bin" > "$DEMO_DIR/payload.bin"

# device_section PATH [LINE...]: one simulated device of the sample's kind in its update mode
# (a full-speed endpoint takes one report per 1 ms), with more lines of the device file.
device_section() {
  printf '[device]\npath = %s\nvendor_id = 0x3703\nproduct_id = 0x0001\nmanufacturer = VEK\nproduct = Sample Device\n' "$1"
  printf 'version = 2.0.9\nupdated_version = 2.1.0\nreport_period_us = 1000\n'
  shift
  [ "$#" -eq 0 ] || printf '%s\n' "$@"
}

device_section sim:demo > "$DEMO_DIR/device.conf"

if [ "${1:-}" = "--all" ]; then
  # Three devices of the same kind, each with its serial and a record of its own; the third
  # refuses its 1001st report five times in a row (a bad cable).
  conf="$DEMO_DIR/three-devices.conf"
  : > "$conf"
  for n in 1 2 3; do
    rm -f "$DEMO_DIR/received-$n.bin"
    fault=()
    [ "$n" = 3 ] && fault=("fail_at_report = 1001" "fail_count = 5")
    device_section "sim:demo-$n" "serial = DEMO-000$n" "received = $DEMO_DIR/received-$n.bin" "${fault[@]}" >> "$conf"
  done

  echo "\$ device-updater-cli flash $DEMO_DIR/sample.bin --all"
  status=0
  HIDSIM_CONFIG="$conf" LD_PRELOAD="$tools/libhidsim_preload.so" \
    "$BUILD_DIR/device-updater-cli" flash "$DEMO_DIR/sample.bin" --all || status=$?
  echo "exit code $status, the worst result (7: a device's writing failed)"
  check_received "$DEMO_DIR/received-1.bin"
  check_received "$DEMO_DIR/received-2.bin"
  if check_received "$DEMO_DIR/received-3.bin"; then
    echo "sim:demo-3 was meant to fail" >&2
    exit 1
  fi
  echo "sim:demo-1 and sim:demo-2 received exactly the image's payload; sim:demo-3 stopped where its fault began"
  exit 0
fi

echo "Demo folder: $DEMO_DIR"
echo "Sample image: $DEMO_DIR/sample.bin ($PAYLOAD_SIZE payload bytes). Choose it with Select File..., then Start Update."
echo "Unplug the device by emptying $DEMO_DIR/device.conf, then press Refresh (a simulated device sends no hot-plug notice)."
echo "Afterwards: scripts/demo.sh --check"
HIDSIM_CONFIG="$DEMO_DIR/device.conf" HIDSIM_RECEIVED="$DEMO_DIR/received.bin" \
  LD_PRELOAD="$tools/libhidsim_preload.so" \
  "$(app_binary "$BUILD_DIR")"
