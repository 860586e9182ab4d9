# Helpers of the checks (sourced by checks.sh): the units as configfs gadgets, the firmware
# program that plays each, waiting for what they report, and the check lines.

results=/rig/results
work=/tmp/rig; mkdir -p "$work"
gadget_program="$BUILD_DIR/tools/hidgadget/hidgadget"

# The udev daemon: systemd's service (its sockets would start it again at once), or by hand.
under_systemd() { [ -d /run/systemd/system ]; }
start_udev() {
  if under_systemd; then systemctl start systemd-udevd.service
  else /usr/lib/systemd/systemd-udevd --daemon; fi
}
stop_udev() {
  if under_systemd; then systemctl stop systemd-udevd.service systemd-udevd-control.socket systemd-udevd-kernel.socket
  else udevadm control --exit; fi
}

# check NAME COMMAND...: runs COMMAND; its last output line is the reason when it fails.
check() {
  local name="$1"; shift
  local out
  echo "== check: $name (at $SECONDS s)"
  if out=$("$@" 2>&1); then echo "ok $name" >> "$results"; echo "ok $name"
  else echo "FAIL $name: $(echo "$out" | tail -n 1)" >> "$results"; echo "FAIL $name: $out"; fi
}
# Sets a check's line without a command: pass / fail with its reason.
pass() { echo "ok $1" >> "$results"; }
fail() { echo "FAIL $1: $2" >> "$results"; }
# A check that cannot run here says so, and why; it counts as neither passed nor failed.
not_run() { echo "not run $1: $2" >> "$results"; }

# eventually SECONDS COMMAND...: true once COMMAND is (checked every 0.2 s).
eventually() {
  local until=$((SECONDS + $1)); shift
  while ! "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt "$until" ] || return 1
    sleep 0.2
  done
}

# The report descriptor: vendor page 0xFF00, one 64-byte input and one 64-byte output report,
# no report id.
report_descriptor='\x06\x00\xff\x09\x01\xa1\x01\x15\x00\x26\xff\x00\x75\x08\x95\x40\x09\x01\x81\x02\x95\x40\x09\x01\x91\x02\xc0'

# make_unit N SERIAL RELEASE: unit N (1 or 2) as a gadget, not plugged in; it plugs into
# dummy_udc.(N-1), whose bus is N, at port N-1.
make_unit() {
  local g=/sys/kernel/config/usb_gadget/unit$1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1/strings/0x409" "$g/functions/hid.usb0"
  echo 0x9527 > "$g/idVendor"; echo 0xc157 > "$g/idProduct"; echo "$3" > "$g/bcdDevice"
  echo VEK > "$g/strings/0x409/manufacturer"; echo "Rig Unit" > "$g/strings/0x409/product"
  echo "$2" > "$g/strings/0x409/serialnumber"
  echo update > "$g/configs/c.1/strings/0x409/configuration"
  echo 0 > "$g/functions/hid.usb0/protocol"; echo 0 > "$g/functions/hid.usb0/subclass"
  echo 64 > "$g/functions/hid.usb0/report_length"
  printf "$report_descriptor" > "$g/functions/hid.usb0/report_desc"
  ln -s "$g/functions/hid.usb0" "$g/configs/c.1/"
}
gadget_dir() { echo "/sys/kernel/config/usb_gadget/unit$1"; }
gadget_node() { echo "/dev/hidg$(cut -d: -f2 < "$(gadget_dir "$1")/functions/hid.usb0/dev")"; }
unit_port() { echo "$1-1"; }
unit_log() { echo "$work/unit$1.log"; }

# The hidraw node of unit N while it is plugged in (empty when it is not).
unit_hidraw() {
  local d
  for d in /sys/bus/usb/devices/"$(unit_port "$1")":1.0/*/hidraw/hidraw*; do
    [ -e "$d" ] && { echo "/dev/${d##*/}"; return 0; }
  done
  return 1
}
unit_node_ready() { local n; n=$(unit_hidraw "$1") && [ -c "$n" ]; }

# plug N VERSION [hidgadget options...]: plugs unit N in with its firmware program and waits
# until its hidraw node is there.
plug() {
  local n="$1" version="$2"; shift 2
  unplug "$n"
  : > "$(unit_log "$n")"
  "$gadget_program" --gadget "$(gadget_dir "$n")" --udc "dummy_udc.$((n - 1))" --node "$(gadget_node "$n")" \
      --version "$version" "$@" >> "$(unit_log "$n")" 2>&1 &
  echo $! > "$work/unit$n.pid"
  eventually 20 unit_node_ready "$n" || echo "rig: unit $n did not appear"
  # udev's rules must have run on the node before the programs see it.
  udevadm settle -t 10 2>/dev/null || true
}

# unplug N: the unit leaves the bus (its firmware program ends).
unplug() {
  local pidfile="$work/unit$1.pid"
  if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null; wait "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; fi
  echo "" > "$(gadget_dir "$1")/UDC" 2>/dev/null
  eventually 10 sh -c "! ls /sys/bus/usb/devices/$(unit_port "$1") >/dev/null 2>&1"
}

# unit_said N TEXT: unit N's firmware program logged TEXT.
unit_said() { grep -qF -- "$2" "$(unit_log "$1")"; }
unit_count() { grep -cF -- "$2" "$(unit_log "$1")"; }

# expect_in FILE TEXT...: each TEXT is in FILE, else says which is not.
expect_in() {
  local file="$1"; shift
  local t
  for t in "$@"; do grep -qF -- "$t" "$file" || { echo "'$t' not in: $(tr '\n' ' ' < "$file" | cut -c1-400)"; return 1; }; done
}
# expect_unit N TEXT: unit N logged TEXT.
expect_unit() { unit_said "$1" "$2" || { echo "unit $1 did not log '$2': $(tr '\n' ' ' < "$(unit_log "$1")" | cut -c1-300)"; return 1; }; }

# -- the console program's runs ---------------------------------------------------------
# run_cli NAME ARGS...: the console program's output in $work/NAME.out, its status in $work/NAME.rc.
run_cli() {
  local name="$1"; shift
  "$cli" "$@" > "$work/$name.out" 2>&1; echo $? > "$work/$name.rc"
  echo "-- $name: $* (status $(cat "$work/$name.rc"))"; cat "$work/$name.out"
}
status_of() { cat "$work/$1.rc"; }
expect_status() { [ "$(status_of "$1")" = "$2" ] || { echo "$1 ended with status $(status_of "$1"), not $2: $(tr '\n' ' ' < "$work/$1.out" | cut -c1-400)"; return 1; }; }

# expect_result NAME STATUS TEXT...: the command ended with STATUS and said each TEXT.
expect_result() { local name="$1" status="$2"; shift 2; expect_status "$name" "$status" && expect_in "$work/$name.out" "$@"; }
# expect_untouched N: unit N was neither asked nor written.
expect_untouched() { ! grep -q 'version asked\|update received' "$(unit_log "$1")" || { echo "unit $1 was asked or written: $(tr '\n' ' ' < "$(unit_log "$1")")"; return 1; }; }

# written_exactly NAME N: the command NAME succeeded and unit N got the image byte-exact.
written_exactly() { expect_result "$1" 0 '"result":"success"' && expect_unit "$2" "update received: payload matches (54000 bytes)"; }
# expect_unwritten N: unit N got no data (being asked its version is fine).
expect_unwritten() { ! unit_said "$1" 'update received' || { echo "unit $1 was written: $(tr '\n' ' ' < "$(unit_log "$1")")"; return 1; }; }


# -- a local session ------------------------------------------------------------------------
desk=rigdesk
# start_session: an autologin of the user $desk on tty1 (under systemd only).
start_session() {
  under_systemd || return 0
  useradd -m -s /bin/bash "$desk"
  mkdir -p /etc/systemd/system/getty@tty1.service.d
  printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin %s --noclear %%I linux\n' "$desk" \
    > /etc/systemd/system/getty@tty1.service.d/autologin.conf
  systemctl daemon-reload
  systemctl restart --no-block getty@tty1.service
}
