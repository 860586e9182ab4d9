# The console program against the units (sourced by checks.sh): list, flash with the unit's
# restart, two units, station, --wait, watch, a unit unplugged mid-write, one that comes back
# with its old version.

# -- list ---------------------------------------------------------------------------------
plug 1 1.0.0
run_cli list list
check "list: the unit with its port, serial and release" expect_in "$work/list.out" "1-1" "RIG-A" "0102"
run_cli list-version list --json --query-version
check "list --query-version: the version the unit answers" \
  expect_in "$work/list-version.out" '"port":"1-1"' '"serial":"RIG-A"' '"version":"1.0.0"'

# -- flash, the unit's restart, a second unit at its old node -----------------------------
plug 1 1.0.0 "${updating[@]}" --restart-delay-ms 4000
old_node=$(unit_hidraw 1)
"$cli" flash "$image" --json > "$work/flash.out" 2>&1 &
flash_pid=$!
# While unit 1 restarts (its finishing second over, the write lock let go), unit 2 arrives and
# takes the lowest free node, which may be unit 1's old one.
eventually 60 unit_said 1 restarting
sleep 2
plug 2 1.0.0
b_node=$(unit_hidraw 2)
wait $flash_pid; echo $? > "$work/flash.rc"; cat "$work/flash.out"
a_node=$(unit_hidraw 1)
check "flash: the image byte-exact at the unit" expect_unit 1 "update received: payload matches (54000 bytes)"
check "flash: the unit restarts and reports the new version" expect_unit 1 "plugged in again, version 2.0.0"
check "flash: the verdict is about the unit written, followed by its port (unit 1 $old_node -> $a_node, unit 2 at $b_node)" \
  expect_result flash 0 '"port":"1-1","vendor_id"' '"result":"success"' "written into '$old_node'" "\"checked_device\":\"$a_node\"" "reports version 2.0.0"
check "flash: the second unit got nothing" expect_untouched 2

# -- two units ----------------------------------------------------------------------------
refused_both_unwritten() { expect_result two 5 'port:' && expect_unwritten 1 && expect_unwritten 2; }

plug 1 1.0.0 "${updating[@]}"
plug 2 1.0.0 "${updating[@]}"
run_cli two flash "$image" --json
check "two units: flash without a choice refuses and writes neither" refused_both_unwritten
run_cli by-port flash "$image" --device port:2-1 --json
check "two units: --device port:2-1 writes that unit byte-exact" written_exactly by-port 2
check "two units: --device port:2-1 leaves the other unit alone" expect_unwritten 1

plug 1 1.0.0 "${updating[@]}"
plug 2 1.0.0 "${updating[@]}"
run_cli all flash "$image" --all --json
check "two units: --all writes the first byte-exact" written_exactly all 1
check "two units: --all writes the second byte-exact" written_exactly all 2
check "two units: --all verifies both" expect_result all 0 '"port":"1-1"' '"port":"2-1"' '"version_after":"2.0.0"'

# -- station: each unit once, across its restart -----------------------------------------
plug 1 1.0.0 "${updating[@]}"
plug 2 1.0.0 "${updating[@]}"
"$cli" station "$image" --json > "$work/station.out" 2>&1 &
station_pid=$!
both_back() { [ "$(unit_count 1 'plugged in again')" -ge 1 ] && [ "$(unit_count 2 'plugged in again')" -ge 1 ]; }
eventually 90 both_back
sleep 4   # the station asks the returned units their version, and would write a unit again here
kill -INT $station_pid; wait $station_pid; cat "$work/station.out"
written_once() { [ "$(unit_count "$1" 'update received: payload matches')" = 1 ] && [ "$(unit_count "$1" 'update received')" = 1 ] \
                   || { echo "unit $1 was written $(unit_count "$1" 'update received') times: $(tr '\n' ' ' < "$(unit_log "$1")")"; return 1; }; }
check "station: writes unit 1 once, byte-exact, across its restart" written_once 1
check "station: writes unit 2 once, byte-exact, across its restart" written_once 2
check "station: both verified" expect_in "$work/station.out" '"port":"1-1"' '"port":"2-1"' '"version_after":"2.0.0"'

# -- flash --wait, woken by a plug-in ----------------------------------------------------
unplug 1; unplug 2
"$cli" flash "$image" --wait=60 --json > "$work/wait.out" 2>&1 &
wait_pid=$!
eventually 30 grep -q '"event":"waiting"' "$work/wait.out"
plug 1 1.0.0 "${updating[@]}"
wait $wait_pid; echo $? > "$work/wait.rc"; cat "$work/wait.out"
check "flash --wait: woken by the plug-in, writes the unit byte-exact" written_exactly wait 1

# -- watch: removal and arrival ------------------------------------------------------------
"$cli" watch --json > "$work/watch.out" 2>&1 &
watch_pid=$!
eventually 30 grep -q '"event":"present"' "$work/watch.out"
unplug 1
eventually 10 grep -q '"event":"removed"' "$work/watch.out"
plug 1 2.0.0
eventually 10 grep -q '"event":"arrived"' "$work/watch.out"
kill -INT $watch_pid; wait $watch_pid; cat "$work/watch.out"
check "watch: hears the removal" expect_in "$work/watch.out" '"event":"removed"'
check "watch: hears the arrival" expect_in "$work/watch.out" '"event":"arrived"'

# -- a unit unplugged mid-write, one that comes back with its old version ----------------
plug 1 1.0.0 --expect "$work/firmware.raw" --unplug-after 300
run_cli unplugged flash "$image" --json
check "unplugged mid-write: write_failed" expect_result unplugged 7 '"result":"write_failed"'
plug 1 1.0.0 --expect "$work/firmware.raw" --restart
run_cli old-version flash "$image" --json
check "back with its old version: written byte-exact" expect_unit 1 "update received: payload matches (54000 bytes)"
check "back with its old version: not_verified" expect_result old-version 9 '"result":"not_verified"'
unplug 1

# -- without a udev daemon (a container given /dev): nothing tells of arrivals ------------
stop_udev
sleep 1
plug 1 1.0.0 "${updating[@]}"
run_cli no-udev-there flash "$image" --wait=30 --json
check "no udev daemon: flash --wait writes a unit already there" written_exactly no-udev-there 1
unplug 1
"$cli" flash "$image" --wait=60 --json > "$work/no-udev-later.out" 2>&1 &
wait_pid=$!
eventually 30 grep -q '"event":"waiting"' "$work/no-udev-later.out"
plug 1 1.0.0 "${updating[@]}"
wait $wait_pid; echo $? > "$work/no-udev-later.rc"; cat "$work/no-udev-later.out"
check "no udev daemon: flash --wait sees a unit plugged in later" written_exactly no-udev-later 1
"$cli" watch --json > "$work/no-udev-watch.out" 2>&1 &
watch_pid=$!
eventually 30 grep -q '"event":"present"' "$work/no-udev-watch.out"
unplug 1
eventually 10 grep -q '"event":"removed"' "$work/no-udev-watch.out"
plug 1 2.0.0
eventually 10 grep -q '"event":"arrived"' "$work/no-udev-watch.out"
kill -INT $watch_pid; wait $watch_pid; cat "$work/no-udev-watch.out"
check "no udev daemon: watch hears the removal and the arrival" expect_in "$work/no-udev-watch.out" '"event":"removed"' '"event":"arrived"'
unplug 1
start_udev
