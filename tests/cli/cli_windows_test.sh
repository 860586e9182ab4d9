#!/usr/bin/env bash
# The console program for Windows as a shell runs it, under Wine (inside scripts/test-windows.sh:
# a display and one wineserver): --version; info of an image, whose payload digest (CNG) must be
# the one coreutils computes from the file; and a whole flash of a format 2 image into a
# simulated device (the program built with tools/hidsim, HIDSIM_CONFIG), which must end
# verified with every whole block's bytes received in order and nothing after them.
# Usage: cli_windows_test.sh RUNNER CLI.exe SIMULATED_CLI.exe MAKE_SAMPLE_IMAGE.exe VERSION IMAGE
#   RUNNER runs one Windows program (packaging/windows/wine-run.sh); IMAGE is a format 2 image.
set -u
runner="$1"; cli="$2"; simulated="$3"; make_image="$4"; version="$5"; info_image="$6"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
# Runs a Windows program; its stdout without the CR of Windows line ends goes to "$work/out".
run() { "$runner" "$@" 2>"$work/err" | tr -d '\r' >"$work/out"; return "${PIPESTATUS[0]}"; }
u32at() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

run "$cli" --version || fail "--version ended with $?: $(cat err)"
[ "$(cat out)" = "device-updater-cli $version" ] || fail "--version printed '$(cat out)'"

cp "$info_image" image.bin
run "$cli" info image.bin --json || fail "info ended with $?: $(cat err)"
size=$(u32at image.bin 564)
expected=$(tail -c +$(( $(u32at image.bin 568) + 1 )) image.bin | head -c "$size" | sha256sum | cut -d' ' -f1)
grep -q "\"sha256\":\"$expected\",\"sha256_bytes\":$size," out || fail "info printed: $(cat out); the payload's digest is $expected"
grep -q '"signature":"none","signer":""' out || fail "info printed: $(cat out); the image is not signed"

# A path in Chinese arrives whole: the program reads the wide command line, not the code page's bytes.
mkdir "固件"
cp "$info_image" "固件/镜像.bin"
run "$cli" info "固件/镜像.bin" --json || fail "info of a path in Chinese ended with $?: $(cat err)"
grep -q "\"sha256\":\"$expected\"" out || fail "info of a path in Chinese printed: $(cat out)"

# 20 whole blocks and 100 bytes that are never sent; the device reports the new version after.
run "$make_image" --format 2 --version 2.0.0 --payload-size 10900 --seed 7 firmware.bin \
  || fail "make_sample_image ended with $?: $(cat err)"
cat >devices.conf <<'EOF'
[device]
path = sim:cli
vendor_id = 0x1234
product_id = 0xABCD
manufacturer = VEK
product = Sample Device
version = 1.0.0
updated_version = 2.0.0
EOF
HIDSIM_CONFIG=devices.conf HIDSIM_RECEIVED=received.bin run "$simulated" flash firmware.bin \
  || fail "flash ended with $?: $(cat err); it printed: $(cat out)"
last="$(tail -n 1 out)"
[ "$last" = "the firmware was written into 'sim:cli' (10800 bytes) and the device reports version 2.0.0." ] \
  || fail "flash ended with '$last'"

# Each received record is 65 bytes; a data report has 0x01 in byte 1 and 60 payload bytes from
# byte 5. Both sides as hex lines of 60 bytes.
od -An -v -tx1 -w65 received.bin \
  | awk '$2 == "01" { line = ""; for (i = 6; i <= 65; i++) line = line " " $i; print line }' >sent.hex
od -An -v -tx1 -w60 -j"$(u32at firmware.bin 568)" -N10800 firmware.bin >payload.hex
cmp -s sent.hex payload.hex || fail "the device received $(wc -l <sent.hex) data reports, not the payload's 180 in order"
echo "ok: --version, info's digest, a path in Chinese, a verified flash of 180 reports"
