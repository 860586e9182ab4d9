#!/usr/bin/env bash
# The real app binary as a station: `--station PROFILE` opens the station window alone, writes
# a simulated unit (tools/hidsim preload) and logs it; SIGTERM during a transfer closes it only
# once the transfer has ended (exit 0, the unit passed); a refused profile shows its reason.
# Usage: app_station_test.sh "/path/to/Device Updater" HIDSIM_PRELOAD MAKE_SAMPLE_IMAGE
set -u
app="$1"; preload="$2"; make_image="$3"
work="$(mktemp -d)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$make_image" --format 2 --vid 0x3703 --pid 0x0001 --version 2.1.0 --payload-size 54000 "$work/image.bin" >/dev/null
printf '[device]\npath = sim:a\nvendor_id = 0x3703\nproduct_id = 0x0001\nmanufacturer = VEK\nproduct = Sample Device\nserial = SN-A\nversion = 2.0.9\nupdated_version = 2.1.0\nreport_period_us = 1000\nreceived = %s\n' \
  "$work/received.bin" > "$work/devices.conf"
printf '# line 1\nimage = image.bin\nlog = results.csv\n' > "$work/line.profile"

HIDSIM_CONFIG="$work/devices.conf" LD_PRELOAD="$preload" LANG=C.UTF-8 "$app" --station "$work/line.profile" >"$work/out.txt" 2>&1 &
pid=$!

win=""
for _ in $(seq 1 300); do
  win=$(xdotool search --onlyvisible --name '^Device Updater - Station$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no station window appeared: $(cat "$work/out.txt")"
[ -z "$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null)" ] || fail "the main screen opened beside the station"

# The transfer runs (900 reports at 1 ms): the first ones have arrived.
for _ in $(seq 1 300); do
  [ "$(stat -c %s "$work/received.bin" 2>/dev/null || echo 0)" -gt 6500 ] && break
  sleep 0.01
done
kill -TERM "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "the station closed during a transfer"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the station ended with $status"
[ "$(grep -c ',sim:a,,SN-A,2.0.9,2.1.0,success,' "$work/results.csv")" -eq 1 ] || fail "the log holds: $(cat "$work/results.csv")"

# A profile with an unknown key: the reason on the error stream and in the window; nothing runs.
printf 'image = image.bin\nverify = no\n' > "$work/bad.profile"
LANG=C.UTF-8 "$app" --station "$work/bad.profile" >"$work/bad.txt" 2>&1 &
pid=$!
alert=""
for _ in $(seq 1 300); do
  alert=$(xdotool search --onlyvisible --name '^The station cannot start$' 2>/dev/null | head -n 1)
  [ -n "$alert" ] && break
  sleep 0.1
done
[ -n "$alert" ] || fail "no alert named the refusal"
grep -qi "line 2 of the station profile '$work/bad.profile': 'verify' is not a key" "$work/bad.txt" || fail "the reason is not told: $(cat "$work/bad.txt")"
echo "the station window wrote the unit once, closed after its transfer, and refused a bad profile with its reason"
