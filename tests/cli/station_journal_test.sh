#!/usr/bin/env bash
# The station's results in a real journal: systemd-journald runs in a mount namespace of its
# own (its sockets and files on private tmpfs), the console station writes two simulated units
# (one fails), and journalctl reads the entries back with their fields.
#   station_journal_test.sh CLI HIDSIM_PRELOAD MAKE_SAMPLE_IMAGE
# Needs root and unshare (a mount namespace): skipped (77) without them.
set -euo pipefail
cli="$1"; preload="$2"; make_image="$3"
journald=/lib/systemd/systemd-journald

if [ "$(id -u)" != 0 ] || [ ! -x "$journald" ] || ! unshare -m --propagation private true 2>/dev/null; then
  echo "skipped: needs root, $journald and a mount namespace"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -d /var/log/journal ] || { echo "skipped: no /var/log/journal to cover"; exit 77; }
"$make_image" --format 2 --vid 0x3703 --pid 0x0001 --version 2.1.0 --payload-size 5400 "$work/image.bin" >/dev/null
unit() {
  printf '[device]\npath = %s\nvendor_id = 0x3703\nproduct_id = 0x0001\nmanufacturer = VEK\nproduct = Sample Device\nserial = %s\nversion = 2.0.9\nupdated_version = 2.1.0\n%s\n' "$@"
}
{ unit sim:a SN-A ""; unit sim:b SN-B "fail_at_report = 20
fail_count = 9"; } > "$work/devices.conf"
printf 'image = image.bin\nlog = results.csv\n' > "$work/line.profile"

export work cli preload journald
unshare -m --propagation private bash -euo pipefail -c '
  # Private: the system'"'"'s own /run and journal files are neither seen nor changed.
  mount -t tmpfs tmpfs /run
  mount -t tmpfs tmpfs /var/log/journal
  mkdir -p /run/systemd/journal
  "$journald" > "$work/journald.log" 2>&1 &
  journal=$!
  for _ in $(seq 100); do [ -S /run/systemd/journal/socket ] && break; sleep 0.05; done

  HIDSIM_CONFIG="$work/devices.conf" LD_PRELOAD="$preload" "$cli" station --profile "$work/line.profile" > "$work/out.txt" 2>&1 &
  station=$!
  for _ in $(seq 400); do [ "$(grep -c "" "$work/results.csv" 2>/dev/null || echo 0)" -ge 3 ] && break; sleep 0.05; done
  kill -INT "$station"; wait "$station" || true
  journalctl --sync 2>/dev/null || sleep 0.5
  journalctl --no-pager -o json SYSLOG_IDENTIFIER=device-updater > "$work/entries.json"
  kill "$journal"; wait "$journal" || true
'

python3 - "$work/entries.json" "$work/results.csv" <<'PY'
import csv, json, sys
entries = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
rows = list(csv.DictReader(open(sys.argv[2])))
by_serial = {e["DEVICE_UPDATER_SERIAL"]: e for e in entries}
ids = {"success": "6dbff636ec2643c1829ce97adda8b060", "write_failed": "66ba695713924995b3a63ac8e2dfede8"}
assert len(entries) == 2 and len(rows) == 2, (entries, rows)
for row in rows:
    e = by_serial[row["serial"]]
    for column, field in (("device", "DEVICE"), ("port", "PORT"), ("version_before", "VERSION_BEFORE"),
                          ("version_after", "VERSION_AFTER"), ("result", "RESULT"), ("seconds", "SECONDS"), ("key_id", "KEY_ID")):
        assert e.get("DEVICE_UPDATER_" + field, "") == row[column], (field, e, row)
    assert e["MESSAGE_ID"] == ids[row["result"]], e
    assert e["PRIORITY"] == ("6" if row["result"] == "success" else "3"), e
print("journal:", ", ".join(f'{e["DEVICE_UPDATER_SERIAL"]} {e["DEVICE_UPDATER_RESULT"]} ({e["MESSAGE_ID"]})' for e in entries))
PY
echo "each CSV row is an entry of the journal, field for field"
