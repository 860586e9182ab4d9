#!/usr/bin/env bash
# The journal's message catalogue has an entry for every MESSAGE_ID the station logs, and no other;
# journalctl reads it.
#   journal_catalog_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

in_code="$(grep -oE '"[0-9a-f]{32}"' "$src/station/StationJournal.cpp" | tr -d '"' | sort)"
in_catalog="$(grep -oE '^-- [0-9a-f]{32}$' "$src/packaging/linux/device-updater.catalog" | cut -c4- | sort)"
[ -n "$in_code" ] || fail "no MESSAGE_ID in station/StationJournal.cpp"
[ "$in_code" = "$in_catalog" ] || fail "the catalogue's ids differ from the program's: $(diff <(echo "$in_code") <(echo "$in_catalog") || true)"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/lib/systemd/catalog"
cp "$src/packaging/linux/device-updater.catalog" "$root/usr/lib/systemd/catalog/"
journalctl --root="$root" --update-catalog || fail "journalctl refused the catalogue"
listed="$(journalctl --root="$root" --list-catalog | awk '{ print $1 }' | sort)"
[ "$listed" = "$in_code" ] || fail "journalctl lists other ids: $listed"
echo "the catalogue explains each of the $(wc -l <<<"$in_code") result kinds, and journalctl reads it"
