# The console program against the units (sourced by checks.sh): list, flash with the unit's
# restart, two units, station, --wait, watch, a unit unplugged mid-write, one that comes back
# with its old version.

make_unit 1 RIG-A 0x0102
make_unit 2 RIG-B 0x0103

# The firmware: 100 blocks of random bytes, packed as a format-2 image of version 2.0.0 that
# the unit finishes for a second after its last block.
head -c 54000 /dev/urandom > "$work/firmware.raw"
"$cli" pack "$work/firmware.raw" -o "$work/image.bin" --vendor-id 0x9527 --product-id 0xc157 \
    --manufacturer VEK --product "Rig Unit" --version 2.0.0 --post-update-delay 1 > "$work/pack.out" 2>&1
image="$work/image.bin"
updating=(--expect "$work/firmware.raw" --restart --updated-version 2.0.0)

# run_cli NAME ARGS...: the console program's output in $work/NAME.out, its status in $work/NAME.rc.
run_cli() {
  local name="$1"; shift
  "$cli" "$@" > "$work/$name.out" 2>&1; echo $? > "$work/$name.rc"
  echo "-- $name: $* (status $(cat "$work/$name.rc"))"; cat "$work/$name.out"
}
status_of() { cat "$work/$1.rc"; }
expect_status() { [ "$(status_of "$1")" = "$2" ] || { echo "$1 ended with status $(status_of "$1"), not $2: $(tr '\n' ' ' < "$work/$1.out" | cut -c1-400)"; return 1; }; }

# -- list ---------------------------------------------------------------------------------
plug 1 1.0.0
run_cli list list
check "list: the unit with its port, serial and release" expect_in "$work/list.out" "1-1" "RIG-A" "0102"
run_cli list-version list --json --query-version
check "list --query-version: the version the unit answers" \
  expect_in "$work/list-version.out" '"port":"1-1"' '"serial":"RIG-A"' '"version":"1.0.0"'

# -- flash, the unit's restart, a second unit at its old node -----------------------------
plug 1 1.0.0 "${updating[@]}" --restart-delay-ms 6000
old_node=$(unit_hidraw 1)
"$cli" flash "$image" --json > "$work/flash.out" 2>&1 &
flash_pid=$!
# While unit 1 restarts (its finishing second over, the write lock let go), unit 2 arrives and
# takes the lowest free node, which may be unit 1's old one.
eventually 60 unit_said 1 restarting
sleep 3
plug 2 1.0.0
b_node=$(unit_hidraw 2)
wait $flash_pid; echo $? > "$work/flash.rc"; cat "$work/flash.out"
a_node=$(unit_hidraw 1)
check "flash: the image byte-exact at the unit" expect_unit 1 "update received: payload matches (54000 bytes)"
check "flash: the unit restarts and reports the new version" expect_unit 1 "plugged in again, version 2.0.0"
# expect_result NAME STATUS TEXT...: the command ended with STATUS and said each TEXT.
expect_result() { local name="$1" status="$2"; shift 2; expect_status "$name" "$status" && expect_in "$work/$name.out" "$@"; }
# expect_untouched N: unit N was neither asked nor written.
expect_untouched() { ! grep -q 'version asked\|update received' "$(unit_log "$1")" || { echo "unit $1 was asked or written: $(tr '\n' ' ' < "$(unit_log "$1")")"; return 1; }; }

check "flash: the verdict is about the unit written, followed by its port (unit 1 $old_node -> $a_node, unit 2 at $b_node)" \
  expect_result flash 0 '"port":"1-1","vendor_id"' '"result":"success"' "written into '$a_node'" "reports version 2.0.0"
check "flash: the second unit got nothing" expect_untouched 2
