#!/usr/bin/env bash
# The desktop's view of firmware images, with the file type and the desktop entry installed
# into a private data folder as the package installs them (the dpkg triggers run
# update-mime-database and update-desktop-database the same way): an image is
# application/x-vek-firmware under any name that names no other type, a file with another
# start is not (.bin alone proves nothing), the type carries its comment in three languages and
# the program's icon, Device Updater is its default application, and opening an image (a
# double-click: xdg-open) runs the program with the image's path as its one argument.
# xdg-mime asks GIO (the shared MIME database, as file managers do) when the desktop is GNOME.
# Usage: file_type_test.sh SOURCE_DIR
set -u
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

export XDG_DATA_HOME="$work/data"
export XDG_DATA_DIRS=/usr/share
export XDG_CURRENT_DESKTOP=GNOME
export HOME="$work/home"
mkdir -p "$XDG_DATA_HOME/mime/packages" "$XDG_DATA_HOME/applications" "$HOME" "$work/files" "$work/bin"
install -m 644 "$src/packaging/linux/device-updater.xml" "$XDG_DATA_HOME/mime/packages/"
install -m 644 "$src/packaging/linux/device-updater.desktop" "$XDG_DATA_HOME/applications/"
update-mime-database "$XDG_DATA_HOME/mime" || fail "update-mime-database refused the type"
update-desktop-database "$XDG_DATA_HOME/applications" || fail "update-desktop-database refused the entry"

# A stand-in for the program the entry runs: it writes its arguments, one per line.
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s"\n' "$work/arguments" >"$work/bin/device-updater"
chmod +x "$work/bin/device-updater"
export PATH="$work/bin:$PATH"

files="$work/files"
cp "$src/fuzz/corpus/v2.bin" "$files/firmware.bin"
cp "$src/fuzz/corpus/v0.bin" "$files/my firmware 2.bin"
cp "$src/fuzz/corpus/v2.bin" "$files/FIRMWARE.BIN"
cp "$src/fuzz/corpus/v2.bin" "$files/firmware"
cp "$src/fuzz/corpus/v2.bin" "$files/update.dat"
cp "$src/fuzz/corpus/v2-empty.bin" "$files/固件.bin"
tail -c +20 "$src/fuzz/corpus/v2.bin" >"$files/other.bin"
printf 'Release notes of the VEK DFU images\n' >"$files/notes.bin"
{ printf 'VEK DFX'; tail -c +8 "$src/fuzz/corpus/v2.bin"; } >"$files/almost.bin"
{ printf ' '; cat "$src/fuzz/corpus/v2.bin"; } >"$files/shifted.bin"
cp "$src/resources/icon.png" "$files/picture.bin"

# name -> the type the desktop sees
cases=(
  "firmware.bin=application/x-vek-firmware"
  "my firmware 2.bin=application/x-vek-firmware"
  "FIRMWARE.BIN=application/x-vek-firmware"
  "firmware=application/x-vek-firmware"
  "update.dat=application/x-vek-firmware"
  "固件.bin=application/x-vek-firmware"
  "other.bin=application/octet-stream"
  "notes.bin=text/plain"
  "almost.bin=application/octet-stream"
  "shifted.bin=application/octet-stream"
  "picture.bin=image/png"
)
for c in "${cases[@]}"; do
  name="${c%%=*}"; expected="${c#*=}"
  got="$(xdg-mime query filetype "$files/$name" 2>&1)"
  [ "$got" = "$expected" ] || fail "$name: xdg-mime says '$got', expected '$expected'"
done

# The type as the database describes it.
described="$XDG_DATA_HOME/mime/application/x-vek-firmware.xml"
for comment in '<comment>Firmware image</comment>' \
               '<comment xml:lang="zh_CN">固件文件</comment>' \
               '<comment xml:lang="zh_TW">韌體文件</comment>'; do
  grep -qF "$comment" "$described" 2>/dev/null || fail "the database lacks $comment"
done
grep -qxF 'application/x-vek-firmware:device-updater' "$XDG_DATA_HOME/mime/icons" \
  || fail "the type's icon is not the program's: $(cat "$XDG_DATA_HOME/mime/icons" 2>&1)"

default="$(xdg-mime query default application/x-vek-firmware 2>&1)"
[ "$default" = "device-updater.desktop" ] || fail "the default application is '$default'"

# A double-click: the program gets the path, spaces and all, as its only argument.
for name in "my firmware 2.bin" "固件.bin"; do
  rm -f "$work/arguments"
  (cd / && timeout 20 xdg-open "$files/$name") || fail "xdg-open $name ended with $?"
  for _ in $(seq 1 100); do [ -s "$work/arguments" ] && break; sleep 0.1; done
  got="$(cat "$work/arguments" 2>/dev/null)"
  [ "$got" = "$files/$name" ] || fail "opening $name ran the program with: '$got'"
done

[ "$failures" -eq 0 ] || exit 1
echo "file type ok: images known by their magic under any name, others not; default application and its argument"
