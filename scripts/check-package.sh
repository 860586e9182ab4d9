#!/usr/bin/env bash
# Checks a built Debian package the way Debian checks packages, then unpacks it and runs the
# console program from it. Runs every check and fails when any of them does not hold.
#   scripts/check-package.sh [DEB]    (default: the package scripts/package.sh wrote into dist/)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh" --packaging

deb="${1:-}"
if [ -z "$deb" ]; then
  debs=("$ROOT"/dist/device-updater_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package in dist/; run scripts/package.sh or name the package" >&2; exit 1; }
  deb="${debs[0]}"
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"

echo "== $deb"
dpkg-deb --info "$deb"
version="$(dpkg-deb --field "$deb" Version)"

echo "== lintian"
# Errors and warnings fail; a warning worth keeping gets a lintian override that says why, and a
# line in packaging/linux/README.md. As root lintian says it would rather not run as root; that
# line is no finding.
if lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2); then
  pass "lintian: no errors, no warnings"
else
  fail "lintian found errors or warnings"
fi

echo "== dependencies"
# Every package named in Depends exists in the configured archives and can be installed.
if out="$(apt-get install --simulate "$(realpath "$deb")" 2>&1)"; then
  pass "apt-get can install it"
else
  fail "apt-get cannot install it: $out"
fi

echo "== contents"
contents="$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
paths=(
  ./usr/bin/device-updater
  ./usr/bin/device-updater-cli
  ./usr/lib/udev/rules.d/70-device-updater.rules
  ./usr/lib/systemd/catalog/device-updater.catalog
  ./usr/share/applications/device-updater.desktop
  ./usr/share/mime/packages/device-updater.xml
  ./usr/share/icons/hicolor/256x256/apps/device-updater.png
  ./usr/share/icons/hicolor/512x512/apps/device-updater.png
  ./usr/share/metainfo/com.vek.DeviceUpdater.metainfo.xml
  ./usr/share/doc/device-updater/copyright
  ./usr/share/doc/device-updater/changelog.gz
  ./usr/share/man/man1/device-updater.1.gz
  ./usr/share/man/man1/device-updater-cli.1.gz
  ./usr/share/bash-completion/completions/device-updater-cli
)
for path in "${paths[@]}"; do
  grep -qxF -- "$path" <<<"$contents" && pass "$path" || fail "the package lacks $path"
done
spaced="$(grep ' ' <<<"$contents" || true)"
[ -z "$spaced" ] && pass "no file name with a space" || fail "file names with a space: $spaced"

dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

echo "== desktop entry and metadata"
desktop-file-validate "$root/usr/share/applications/device-updater.desktop" \
  && pass "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.vek.DeviceUpdater.metainfo.xml" \
  && pass "appstreamcli validate" || fail "appstreamcli validate"
# The tree as installed: the metadata's launchable names a desktop entry that is there.
appstreamcli validate-tree --no-net "$root" \
  && pass "appstreamcli validate-tree" || fail "appstreamcli validate-tree"

echo "== file type"
# The packaged type, compiled into a database of its own: the sample image is a firmware image.
mkdir -p "$work/mime/packages"
cp "$root/usr/share/mime/packages/device-updater.xml" "$work/mime/packages/"
if XDG_DATA_HOME="$work" update-mime-database "$work/mime" \
   && type="$(XDG_DATA_HOME="$work" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$ROOT/fuzz/corpus/v2.bin" \
              | awk '/standard::content-type/ { print $2 }')" \
   && [ "$type" = "application/x-vek-firmware" ]; then
  pass "the sample image is application/x-vek-firmware"
else
  fail "the packaged file type does not recognise the sample image (it is '${type:-}')"
fi
grep -q '^MimeType=application/x-vek-firmware;$' "$root/usr/share/applications/device-updater.desktop" \
  && grep -q '^Exec=device-updater %f$' "$root/usr/share/applications/device-updater.desktop" \
  && pass "the desktop entry opens the type" || fail "the desktop entry does not open application/x-vek-firmware with %f"

echo "== versions"
release="$(grep -oP '<release version="\K[^"]+' "$root/usr/share/metainfo/com.vek.DeviceUpdater.metainfo.xml" | head -n 1)"
[ "$release" = "$version" ] && pass "metadata's newest release is $version" \
  || fail "the metadata's newest release is '$release', the package is $version"
changelog="$(zcat "$root/usr/share/doc/device-updater/changelog.gz" | head -n 1 | grep -oP '^\S+ \(\K[^)]+')"
[ "$changelog" = "$version" ] && pass "changelog's newest entry is $version" \
  || fail "the changelog's newest entry is '$changelog', the package is $version"

echo "== the packaged programs"
cli="$root/usr/bin/device-updater-cli"
for program in "$root/usr/bin/device-updater" "$cli"; do
  missing="$(ldd "$program" | grep 'not found' || true)"
  [ -z "$missing" ] && pass "$(basename "$program"): every library resolves" || fail "$(basename "$program"): $missing"
done
out="$("$cli" --version)" && [ "$out" = "device-updater-cli $version" ] \
  && pass "--version: $out" || fail "--version printed '$out'"
sample="$ROOT/fuzz/corpus/v2.bin"
if out="$("$cli" info "$sample" --json)"; then
  grep -q '"event":"image"' <<<"$out" && grep -q '"payload_size":1100' <<<"$out" \
    && pass "info of $(basename "$sample")" || fail "info of $(basename "$sample") printed: $out"
else
  fail "info of $(basename "$sample") ended with $?"
fi

echo "== manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings="$( { zcat "$page" | groff -man -Tutf8 -ww -z
                 LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1)"
  [ -z "$warnings" ] && pass "$(basename "$page") renders" || fail "$(basename "$page"): $warnings"
done

echo "== maintainer scripts"
# Run with a udevadm that logs its arguments and fails, once with udev's run folder present (a
# copy of the script looks for it in the work folder) and once without it: they ask udev to
# reload and re-apply the rules only where udev runs, and succeed quietly either way. The
# postinst makes the access group with addgroup, here a stand-in that logs its arguments.
mkdir -p "$work/stub" "$work/run-udev"
printf '#!/bin/sh\necho "$*" >>"%s"\necho "udevadm: cannot work here" >&2\nexit 1\n' "$work/calls" >"$work/stub/udevadm"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/group-calls" >"$work/stub/addgroup"
chmod +x "$work/stub/udevadm" "$work/stub/addgroup"
udev_calls=$'control --reload\ntrigger --subsystem-match=hidraw --subsystem-match=usb'
for call in "postinst configure" "postrm remove" "postrm purge"; do
  read -r script action <<<"$call"
  for udev_dir in "$work/run-udev" "$work/no-udev"; do
    sed "s|/run/udev|$udev_dir|g" "$work/control/$script" >"$work/$script"
    rm -f "$work/calls" "$work/group-calls"; touch "$work/calls" "$work/group-calls"
    expected_calls=""; [ -d "$udev_dir" ] && expected_calls="$udev_calls"
    where="$([ -d "$udev_dir" ] && echo "with udev" || echo "without udev")"
    expected_group=""
    [ "$script" = postinst ] && ! getent group device-updater >/dev/null && expected_group="--system --quiet device-updater"
    if out="$(PATH="$work/stub:$PATH" sh "$work/$script" "$action" 2>&1)" && [ -z "$out" ] \
       && [ "$(cat "$work/calls")" = "$expected_calls" ] && [ "$(cat "$work/group-calls")" = "$expected_group" ]; then
      pass "$call, $where"
    else
      fail "$call, $where: said '$out', called udevadm with '$(cat "$work/calls")', addgroup with '$(cat "$work/group-calls")'"
    fi
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "every check passed"
