#!/usr/bin/env bash
# The station window whose log cannot be written: the result that does not fit stays out of the
# log whole, the station takes no further unit while it waits, and once there is room the waiting
# result and the next unit's go in, in order. The log is on a tmpfs of two pages in a mount
# namespace of the window's own (the host's mounts are neither seen nor changed).
# Usage: app_station_log_test.sh "/path/to/Device Updater" HIDSIM_PRELOAD MAKE_SAMPLE_IMAGE
# Ends with 77 (skipped) where no private mount namespace can be made (unshare -m needs root).
set -u
app="$1"; preload="$2"; make_image="$3"
unshare -m --propagation private true >/dev/null 2>&1 || { echo "no private mount namespace here: the full disk cannot be made"; exit 77; }
work="$(mktemp -d)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/small"
chmod 700 "$XDG_RUNTIME_DIR"
pid=""
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$make_image" --format 2 --vid 0x3703 --pid 0x0001 --version 2.1.0 --payload-size 5400 "$work/image.bin" >/dev/null
unit() {  # PATH SERIAL RECEIVED
  printf '[device]\npath = %s\nvendor_id = 0x3703\nproduct_id = 0x0001\nmanufacturer = VEK\nproduct = Sample Device\nserial = %s\nversion = 2.0.9\nupdated_version = 2.1.0\nreceived = %s\n' "$1" "$2" "$3"
}
unit sim:a SN-A "$work/a.bin" > "$work/devices.conf"
printf 'image = %s\nlog = %s\n' "$work/image.bin" "$work/small/results.csv" > "$work/line.profile"

# The log's column names and filling up to 40 bytes short of its page; a filler takes the other page.
header='time,device,port,serial,version_before,version_after,result,seconds,key_id'
{ echo "$header"; head -c $((4096 - 40 - ${#header} - 2)) /dev/zero | tr '\0' x; echo; } > "$work/prefill.csv"

HIDSIM_CONFIG="$work/devices.conf" LD_PRELOAD="$preload" LANG=C.UTF-8 \
  unshare -m --propagation private /bin/sh -c 'mount -t tmpfs -o size=8k tmpfs "$1" && cp "$2" "$1/results.csv" && head -c 4096 /dev/zero > "$1/filler" && shift 2 && exec "$@"' \
  sh "$work/small" "$work/prefill.csv" "$app" --station "$work/line.profile" >"$work/out.txt" 2>&1 &
pid=$!
inside="/proc/$pid/root$work/small"

for _ in $(seq 1 300); do
  [ "$(stat -c %s "$work/a.bin" 2>/dev/null || echo 0)" -ge 5400 ] && break
  sleep 0.05
done
[ "$(stat -c %s "$work/a.bin" 2>/dev/null || echo 0)" -ge 5400 ] || fail "the first unit was not written: $(cat "$work/out.txt")"
sleep 1.5   # its check and result

cmp -s "$inside/results.csv" "$work/prefill.csv" || fail "a result went into the full log in part: $(tail -c 200 "$inside/results.csv")"

# Another unit comes while the result waits: it is not taken.
{ unit sim:a SN-A "$work/a.bin"; unit sim:b SN-B "$work/b.bin"; } > "$work/devices.conf"
sleep 2.5   # two looks or more: a unit taken would show
[ ! -s "$work/b.bin" ] || fail "a unit was taken while the log could not be written"

# Room is made: the waiting result goes in first, then the next unit is written and logged.
rm -f "$inside/filler" || fail "the filler cannot be removed"
for _ in $(seq 1 100); do
  [ "$(grep -c ',success,' "$inside/results.csv" 2>/dev/null)" -eq 2 ] && break
  sleep 0.1
done
rows="$(grep ',success,' "$inside/results.csv")"
[ "$(echo "$rows" | wc -l)" -eq 2 ] || fail "the log holds: $(tail -n 3 "$inside/results.csv")"
echo "$rows" | head -n 1 | grep -q ',sim:a,,SN-A,' || fail "the waiting result is not first: $rows"
echo "$rows" | tail -n 1 | grep -q ',sim:b,,SN-B,' || fail "the next unit's result is not second: $rows"

kill -TERM "$pid"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the station ended with $status: $(cat "$work/out.txt")"
echo "the station window kept a result out of a full log whole, took no unit until it could log, then logged both in order"
