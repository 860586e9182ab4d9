#!/usr/bin/env bash
# The cases of the Windows programs' real HID path, run by real-hid-test.sh inside the units'
# emulation (wine-hid-unit): the programs built for release, with hidapi's Windows backend,
# through Wine's hid.dll and winebus.sys, against hidraw nodes played by wine-hid-unit.
# One line per case; the last line is "N passed, M failed"; the exit status is 1 when any failed.
#
# What Wine cannot give here, and so is not asked:
# - the USB port: a unit's parent under Wine is WINEBUS\..., not a USB device, so the port is
#   always empty (UsbPortWindows finds none) and port:PORT cannot name a unit;
# - hot-plug through emulated uevents: winebus sees some arrivals and removals, not all, so the
#   units of each group of cases are plugged in before the group's wineserver starts (a unit's
#   own restart after its last report is the one arrival the cases wait for);
# - a write that times out: winebus writes into the node inside the driver call, and Wine's
#   WriteFile returns only when that call has, so a unit that stops taking reports holds the
#   program's hid_write as long as it holds the report (hid_winapi_set_write_timeout never
#   fires). The unit that holds reports off longer than the timeout is written whole, once;
#   the stopped unit's own failure (device_stalled) is shown on Linux, with tools/hidsim.
set -u
: "${CTL:?}" "${WORK:?}" "${CLI:?}" "${GUI:?}" "${MAKE_IMAGE:?}" "${STAND_IN:?}" "${FLASH_RUNS:=50}"
cd "$WORK"
passed=0
failed=0

unit() { echo "$*" >"$CTL/in"; read -r reply <"$CTL/out"; case "$reply" in ok*) echo "${reply#ok }" ;; *) echo "wine-hid-unit: $reply" >&2; return 1 ;; esac; }
# A group whose units Wine's bus did not bring up tests nothing of the program: its cases are
# "not run" (said, and counted); a run in which no group came up fails.
group_up=1; not_run=0; groups_up=0
result() { # NAME OK DETAIL
  if [ "$group_up" = 0 ]; then not_run=$((not_run + 1)); printf '  not run %-56s the units did not come up under Wine\n' "$1"
  elif [ "$2" = 0 ]; then passed=$((passed + 1)); printf '  ok    %-58s %s\n' "$1" "$3"
  else failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "$1" "$3"; fi
}
# Runs the console program; its stdout (without CRs) in out, its stderr in err; $? is its status.
cli() { wine "$WORK/bin/device-updater-cli.exe" "$@" >out.raw 2>err </dev/null; local code=$?; tr -d '\r' <out.raw >out; return $code; }
u32at() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
# The image's payload as 60-byte hex lines, and what a unit took of it (its data reports).
payload_hex() { od -An -v -tx1 -w60 -j"$(u32at "$1" 568)" -N"$(( $(u32at "$1" 564) / 540 * 540 ))" "$1"; }
taken_hex() { [ -f "$CTL/$1.bin" ] && od -An -v -tx1 -w65 "$CTL/$1.bin" | awk '{ line = ""; for (i = 6; i <= 65; i++) line = line " " $i; print line }'; }
byte_exact() { [ "$(taken_hex "$1")" = "$(payload_hex "$2")" ]; }
# A report sent twice shows as two data reports with the same block packet number in a row
# where the payload has different bytes: byte_exact covers it; this names it.
doubled() { [ -f "$CTL/$1.bin" ] && od -An -v -tx1 -w65 "$CTL/$1.bin" | awk 'prev == $0 { d++ } { prev = $0 } END { exit d > 0 ? 0 : 1 }'; }

# The wineserver of a group starts after its units are plugged in; winebus opens them as it
# starts, in the background: wait until the console program lists them all.
# A wineserver that an earlier one's ending overlapped can miss the units for good: it is
# started once more before the group gives up.
start_wine() { # UNITS_EXPECTED
  local attempt
  for attempt in 1 2; do
    wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
    wineserver -p
    wineboot >/dev/null 2>&1 </dev/null
    for _ in $(seq 100); do
      cli list >/dev/null 2>&1
      [ "$(grep -c '^9527:c157' out)" -ge "$1" ] && return 0
      sleep 0.2
    done
  done
  echo "  (the units did not come up under Wine: $(cat out err))"
  return 1
}

mkdir -p bin
cp "$CLI" bin/device-updater-cli.exe
cp "$GUI" "bin/Device Updater.exe"
cp "$STAND_IN" bin/cfgmgr32.dll
image() { wine "$MAKE_IMAGE" --format 2 --vid 0x9527 --pid 0xC157 --version "$1" --payload-size "$2" --seed "$3" "$4" >/dev/null; }
image 2.0.0 54000 7 firmware.bin        # 100 blocks: 900 data reports
image 2.0.0 10800 11 small.bin          # 20 blocks: 180 data reports
reports=900
echo "real-hid: the Windows programs with hidapi's Windows backend under Wine, against umockdev units"

# ------------------------------------------------------------------------------------------
# Without the stand-in: Wine's own cfgmgr32 lacks what hidapi's backend needs, so the HID
# layer cannot start; that is its own failure, not "no device".
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;cfgmgr32=b" cli list
code=$?
grep -q "HID layer could not be started" err
result "no usable cfgmgr32: its own failure (13), not 'no device'" $(( code == 13 ? $? : 1 )) "exit $code: $(head -c 120 err)"

# ------------------------------------------------------------------------------------------
# One unit that restarts after its last report, answering the new version.
unit add a serial=SN-A version=1.0.0 updated=2.0.0 restart_after=$reports >/dev/null
start_wine 1 && { group_up=1; groups_up=$((groups_up + 1)); } || group_up=0

cli list --query-version
line="$(grep '^9527:c157' out)"
[[ "$line" == *"serial SN-A"* && "$line" == *"version 1.0.0"* ]]
result "list: the unit with its serial and version" $? "${line:0:60}...${line: -40}"

start=$SECONDS
cli flash firmware.bin
code=$?
last="$(tail -n 1 out)"
byte_exact a firmware.bin
result "flash: 900 reports byte-exact" $(( code == 0 ? $? : 1 )) "exit $code in $((SECONDS - start)) s, $(unit count a | cut -d' ' -f1) data reports"
read -r _ plugins <<<"$(unit count a)"
[[ "$last" == *"reports version 2.0.0." && "$plugins" = 2 ]]
result "flash: the unit followed through its restart, verified" $? "plugged in $plugins times; ${last: -45}"

# The same unit again and again, now answering 2.0.0 without restarting: every run must end
# in its verdict (a corrupted heap at the end of a transfer kept a run from ending).
unit set a version=2.0.0 updated=2.0.0 restart_after=-1 >/dev/null
ended=0
start=$SECONDS
for run in $(seq "$FLASH_RUNS"); do
  rm -f "$CTL/a.bin"
  timeout 60 wine "$WORK/bin/device-updater-cli.exe" flash small.bin --reinstall >out.raw 2>err </dev/null
  code=$?
  tr -d '\r' <out.raw >out
  if [ "$code" = 0 ] && grep -q "reports version 2.0.0.$" out && byte_exact a small.bin; then
    ended=$((ended + 1))
  else
    echo "    run $run: exit $code: $(tail -n 1 out) $(tail -n 2 err)"
  fi
done
result "flash $FLASH_RUNS times in a row: each ends verified, byte-exact" $(( ended == FLASH_RUNS ? 0 : 1 )) "$ended of $FLASH_RUNS in $((SECONDS - start)) s"

# ------------------------------------------------------------------------------------------
# Several units side by side, each with a fault of its own, all of the same kind.
for name in b c1 c2 d e; do unit add "$name" serial="SN-${name^^}" version=1.0.0 >/dev/null; done
unit unplug b after=300 >/dev/null
unit stall d after=100 ms=2500 >/dev/null
# A unit that takes nothing for 8 s, longer than the program's 5 s write timeout (see the top).
unit stall e after=100 ms=8000 >/dev/null
unit add f2 serial=SN-F2 version=1.0.0 output_bytes=32 >/dev/null
start_wine 6 && { group_up=1; groups_up=$((groups_up + 1)); } || group_up=0

cli flash firmware.bin --no-verify
code=$?
[ "$code" = 5 ] && [ ! -f "$CTL/c1.bin" ] && [ ! -f "$CTL/c2.bin" ]
result "several units and no --device: refused (5), nothing written" $? "exit $code"

cli flash firmware.bin --device serial:SN-C2 --no-verify
code=$?
[ "$code" = 0 ] && byte_exact c2 firmware.bin && [ ! -f "$CTL/c1.bin" ]
result "--device serial:SN-C2: that unit byte-exact, the other untouched" $? "exit $code"

cli flash firmware.bin --device serial:SN-B --no-verify --json
code=$?
grep -q '"result":"write_failed"' out
result "a unit unplugged after 300 reports: write_failed (7)" $(( code == 7 ? $? : 1 )) "exit $code, $(unit count b | cut -d' ' -f1) data reports"

start=$SECONDS
cli flash firmware.bin --device serial:SN-D --no-verify
code=$?
byte_exact d firmware.bin && ! doubled d
result "a unit that holds one report off 2.5 s: byte-exact, none twice" $(( code == 0 ? $? : 1 )) "exit $code in $((SECONDS - start)) s"

start=$SECONDS
cli flash firmware.bin --device serial:SN-E --no-verify
code=$?
[ "$code" = 0 ] && byte_exact e firmware.bin && ! doubled e
result "a unit that holds reports off 8 s: Wine waits, byte-exact, none twice" $? "exit $code in $((SECONDS - start)) s"

cli flash firmware.bin --device serial:SN-F2 --no-verify --json
code=$?
[ "$code" = 6 ] && grep -q '"result":"other_report_length"' out && grep -q "takes output reports of 33 bytes" out && [ ! -f "$CTL/f2.bin" ]
result "a collection with 32-byte output reports: refused (6), unwritten" $? "exit $code"

# ------------------------------------------------------------------------------------------
# The window program's whole update: the image as its argument, Start Update, the success
# alert, the bytes at the unit (which restarts after its last report and is verified).
for name in a b c1 c2 d e f2; do unit remove "$name" >/dev/null; done
unit add g serial=SN-G version=1.0.0 updated=2.0.0 restart_after=$reports >/dev/null
start_wine 1 && { group_up=1; groups_up=$((groups_up + 1)); } || group_up=0
start=$SECONDS
wine "$WORK/bin/Device Updater.exe" "$(winepath -w "$WORK/firmware.bin")" >gui.out 2>&1 </dev/null &
gui=$!
window=""
for _ in $(seq 150); do
  window="$(xdotool search --onlyvisible --name '^Device Updater$' 2>/dev/null | head -n 1)"
  # Start Update is enabled once the unit has been found and asked for its version.
  [ -n "$window" ] && break
  sleep 0.2
done
alert=""
if [ -n "$window" ]; then
  sleep 3
  height="$(xdotool getwindowgeometry "$window" | awk -F'[x ]' '/Geometry/ {print $NF}')"
  for _ in $(seq 60); do
    xdotool mousemove --window "$window" 100 $((height - 30)) click 1 2>/dev/null
    sleep 1
    [ -f "$CTL/g.bin" ] && break
  done
  for _ in $(seq 120); do
    alert="$(xdotool search --onlyvisible --name 'Upgrade finished' 2>/dev/null | head -n 1)"
    [ -n "$alert" ] && break
    sleep 0.5
  done
  sleep 1
  import -window root "$WORK/window-update.png" 2>/dev/null
fi
byte_exact g firmware.bin
result "window: Start Update, success alert, bytes at the unit" $(( ${#alert} > 0 ? $? : 1 )) "$((SECONDS - start)) s; screenshot $WORK/window-update.png"
kill "$gui" 2>/dev/null
wineserver -k 2>/dev/null
wait 2>/dev/null

[ "$not_run" = 0 ] || echo "$not_run case(s) not run: their units did not come up under Wine"
[ "$groups_up" -gt 0 ] || { echo "no group's units came up under Wine: nothing of the program was tested"; failed=$((failed + 1)); }
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
