#!/usr/bin/env bash
# Checks the Windows installer under Wine, as scripts/check-package.sh checks the Debian package:
#   - signing: the programs and an MSI of them (as a newer version) signed with a throwaway
#     certificate verify with osslsigncode, and a changed byte fails;
#   - a silent install of the MSI puts every file of the zip, the Start-menu shortcut, the
#     entry of the installed programs, App Paths, the PATH entry, "Open with" for .bin (leaving
#     .bin's default program alone) and the ProgramData folders where Windows keeps them; the
#     installed console program runs by its path and by its name;
#   - the signed newer version replaces it (one entry, signed programs), the older one is then
#     refused;
#   - a silent removal takes it all away again, but not the keys administrators put in.
# Runs in a copy of the Wine test prefix (its own wineserver) on the display of the caller
# (scripts/test-windows.sh runs it under Xvfb).
#
#   scripts/check-windows-installer.sh ZIP MSI VERSION TEST_PREFIX
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
zip="$(realpath "$1")" msi="$(realpath "$2")" version="$3" test_prefix="$(realpath "$4")"
start=$SECONDS

work="$(realpath -m "${WINDOWS_BUILD_DIR:-$ROOT/build-windows}/installer-check")"
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "check-windows-installer: FAILED: $*" >&2; failures=$((failures + 1)); }
ok()   { echo "check-windows-installer: ok: $*"; }

# ---------------------------------------------------------------------------------------------
# Signing with a throwaway certificate authority and a code-signing certificate of it.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Device Updater test CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
        -keyout ca.key -out ca.crt 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Device Updater test signer" -keyout sign.key -out sign.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > sign.ext
openssl x509 -req -in sign.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile sign.ext -out sign.crt 2>/dev/null

unzip -q "$zip" -d zip
stage="$(echo zip/*)"
cp -a "$stage" signed
DU_SIGN_CERT=sign.crt DU_SIGN_KEY=sign.key "$ROOT/packaging/windows/sign-windows.sh" "signed/Device Updater.exe" signed/device-updater-cli.exe
newer="${version%.*}.$(( ${version##*.} + 1 ))"
DU_SIGN_CERT=sign.crt DU_SIGN_KEY=sign.key "$ROOT/packaging/windows/build-msi.sh" signed "$newer" signed.msi

for file in "signed/Device Updater.exe" signed/device-updater-cli.exe signed.msi; do
  if osslsigncode verify -CAfile ca.crt -in "$file" >verify.log 2>&1; then ok "signature of ${file##*/} verifies"
  else fail "the signature of $file does not verify:"; cat verify.log >&2; fi
  # One byte in the middle of the file, changed.
  cp "$file" changed
  offset=$(( $(stat -c %s changed) / 2 ))
  printf '%02x' $(( ( $(od -An -tu1 -j "$offset" -N1 changed) + 1 ) % 256 )) | xxd -r -p | dd of=changed bs=1 seek="$offset" conv=notrunc status=none
  if osslsigncode verify -CAfile ca.crt -in changed >/dev/null 2>&1; then fail "a changed byte in ${file##*/} still verifies"
  else ok "a changed byte in ${file##*/} fails verification"; fi
done
if osslsigncode verify -CAfile ca.crt -in "$stage/device-updater-cli.exe" >/dev/null 2>&1; then
  fail "an unsigned program verifies"
fi

# ---------------------------------------------------------------------------------------------
# Wine: a copy of the test prefix, with its own wineserver for the checks.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No .desktop files or icons in the build machine's home for what the installer creates.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cp -a "$test_prefix" "$WINEPREFIX"
wineserver --persistent
trap 'wineserver --kill' EXIT

# Wine's programs write through files, never a pipe (packaging/windows/wine-run.sh).
run() { "$ROOT/packaging/windows/wine-run.sh" "$@"; }
reg_value() { # KEY VALUE_NAME (or /ve) -> the value's data, nothing when absent
  local name=(/v "$2"); [ "$2" = /ve ] && name=(/ve)
  run reg query "$1" "${name[@]}" 2>/dev/null | tr -d '\r' | grep -m1 -P '^\s+\S.*\s+REG_\w+' | sed -E 's/^\s+.*\s+REG_\w+\s*//' || true
}
key_exists() { run reg query "$1" >/dev/null 2>&1; }
uninstall_keys() { # the uninstall entries named Device Updater, one key a line
  run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { key = $0 } /^[[:space:]]+DisplayName[[:space:]]+REG_SZ[[:space:]]+Device Updater$/ { print key }'
}
msiexec() { # ACTION MSI LOG -> msiexec's exit code
  local code=0
  run msiexec "$1" "$(winepath -w "$2")" /qn /l*v "$(winepath -w "$3")" || code=$?
  return "$code"
}

program_files="$WINEPREFIX/drive_c/Program Files/Device Updater"
program_data="$WINEPREFIX/drive_c/ProgramData/device-updater"
app_key='HKLM\Software\Classes\Applications\Device Updater.exe'
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\device-updater-cli.exe'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
shortcuts() { find "$WINEPREFIX/drive_c/users" "$WINEPREFIX/drive_c/ProgramData" -path '*Start Menu*' -name 'Device Updater.lnk' 2>/dev/null; }

# Another program owns .bin: the installer must leave it so.
run reg add 'HKLM\Software\Classes\.bin' /ve /d OtherTool.Image /f >/dev/null
path_before="$(reg_value "$environment" Path)"

install_start=$SECONDS
if msiexec /i "$msi" install.log; then ok "silent install ($((SECONDS - install_start)) s)"
else fail "the silent install ended with $? (install.log):"; tail -n 20 install.log >&2 || true; fi

missing=0
while IFS= read -r -d '' file; do
  relative="${file#"$stage"/}"
  if ! cmp -s "$file" "$program_files/$relative"; then fail "not installed as in the zip: $relative"; missing=1; fi
done < <(find "$stage" -type f -print0)
[ "$missing" = 0 ] && ok "every file of the zip is in Program Files\\Device Updater, byte for byte ($(find "$stage" -type f | wc -l) files)"

[ -d "$program_data/trusted-keys" ] && ok "%ProgramData%\\device-updater\\trusted-keys exists" \
  || fail "%ProgramData%\\device-updater\\trusted-keys was not created"
rights="$(msiinfo export "$msi" MsiLockPermissionsEx)"
grep -q $'^TrustedKeysRights\tTRUSTEDKEYSFOLDER\tCreateFolder\tD:PAI' <<<"$rights" \
  && grep -q $'^DataFolderRights\tDATAFOLDER\tCreateFolder\tD:PAI' <<<"$rights" \
  && ok "the ProgramData folders' rights are in the MSI (Wine does not apply them)" \
  || fail "the MSI does not set the rights of the ProgramData folders"

shortcut="$(shortcuts)"
[ -n "$shortcut" ] && ok "Start-menu shortcut: ${shortcut#"$WINEPREFIX/"}" || fail "no Start-menu shortcut"

mapfile -t entries < <(uninstall_keys)
if [ "${#entries[@]}" = 1 ]; then
  entry="${entries[0]}"
  for expected in "DisplayVersion=$version" "Publisher=VEK"; do
    got="$(reg_value "$entry" "${expected%%=*}")"
    [ "$got" = "${expected#*=}" ] || fail "uninstall entry: ${expected%%=*} is '$got', not '${expected#*=}'"
  done
  reg_value "$entry" UninstallString | grep -qi 'msiexec.exe /X{' || fail "uninstall entry: no msiexec UninstallString"
  ok "one entry in the installed programs: $entry"
  # Wine writes no DisplayIcon; Windows takes it from ARPPRODUCTICON.
  grep -q $'^ARPPRODUCTICON\tDeviceUpdater.ico' <<<"$(msiinfo export "$msi" Property)" \
    && grep -q '^DeviceUpdater.ico' <<<"$(msiinfo export "$msi" Icon)" || fail "the MSI names no icon for the installed programs"
else
  fail "${#entries[@]} uninstall entries named Device Updater, not 1"
fi

installed_exe='C:\Program Files\Device Updater\Device Updater.exe'
[ "$(reg_value "$app_key\\shell\\open\\command" /ve)" = "\"$installed_exe\" \"%1\"" ] \
  && ok "Open with: $app_key\\shell\\open\\command" || fail "no open command under $app_key"
key_exists 'HKLM\Software\Classes\.bin\OpenWithList\Device Updater.exe' \
  && ok "Device Updater is in .bin's Open with list" || fail "Device Updater is not in .bin's Open with list"
[ "$(reg_value 'HKLM\Software\Classes\.bin' /ve)" = OtherTool.Image ] \
  && ok ".bin's default program is untouched" || fail ".bin's default program changed"

[ "$(reg_value "$app_paths" /ve)" = 'C:\Program Files\Device Updater\device-updater-cli.exe' ] \
  && ok "App Paths names the console program" || fail "no App Paths entry for the console program"
case ";$(reg_value "$environment" Path);" in
  *';C:\Program Files\Device Updater\;'*) ok "the program's folder is on the system PATH" ;;
  *) fail "the program's folder is not on the system PATH: $(reg_value "$environment" Path)" ;;
esac

out="$(run 'C:\Program Files\Device Updater\device-updater-cli.exe' --version 2>&1 | tr -d '\r')" || true
[[ "$out" == *"$version"* ]] && ok "the installed console program runs: $out" || fail "the installed console program's --version said: $out"
out="$(run cmd /c device-updater-cli --version 2>&1 | tr -d '\r')" || true
[[ "$out" == *"$version"* ]] && ok "a console runs it by name" || fail "'device-updater-cli --version' in a console said: $out"

# ---------------------------------------------------------------------------------------------
# Major upgrade: the signed programs as a newer version replace the installed ones; the older
# version is then refused. A key an administrator put in stays through all of it.
echo "untrusted comment: an administrator's key" > "$program_data/trusted-keys/vendor.pub"
msiexec /i signed.msi upgrade.log || fail "the newer version's install ended with $?"
osslsigncode verify -CAfile ca.crt -in "$program_files/device-updater-cli.exe" >/dev/null 2>&1 \
  && ok "the upgrade installed the signed console program" || fail "the console program installed by the upgrade is not the signed one"
mapfile -t entries < <(uninstall_keys)
if [ "${#entries[@]}" = 1 ] && [ "$(reg_value "${entries[0]}" DisplayVersion)" = "$newer" ]; then
  ok "$newer replaced $version: one entry"
else
  fail "after installing $newer: ${#entries[@]} entries (${entries[*]:-})"
fi
# 1603 (a failed installation) arrives as its low byte, 67.
code=0; msiexec /i "$msi" downgrade.log || code=$?
mapfile -t entries < <(uninstall_keys)
if [ "$code" = $((1603 & 255)) ] && [ "${#entries[@]}" = 1 ] && [ "$(reg_value "${entries[0]}" DisplayVersion)" = "$newer" ]; then
  ok "installing $version over $newer is refused (1603), $newer stays"
else
  fail "installing $version over $newer ended with $code, leaving ${#entries[@]} entries"
fi

# ---------------------------------------------------------------------------------------------
remove_start=$SECONDS
if msiexec /x signed.msi remove.log; then ok "silent removal ($((SECONDS - remove_start)) s)"
else fail "the silent removal ended with $?"; fi
[ ! -e "$program_files" ] && ok "Program Files\\Device Updater is gone" || fail "left behind: $(find "$program_files" | head)"
[ -z "$(shortcuts)" ] && ok "the shortcut is gone" || fail "the shortcut is left: $(shortcuts)"
[ -z "$(uninstall_keys)" ] && ok "the uninstall entry is gone" || fail "the uninstall entry is left"
key_exists "$app_key" && fail "$app_key is left" || ok "Open with registration is gone"
key_exists 'HKLM\Software\Classes\.bin\OpenWithList\Device Updater.exe' && fail ".bin's Open with list still names Device Updater" || true
[ "$(reg_value 'HKLM\Software\Classes\.bin' /ve)" = OtherTool.Image ] || fail ".bin's default program changed by the removal"
key_exists "$app_paths" && fail "the App Paths entry is left" || ok "App Paths entry is gone"
# The same folders in the same order (Wine leaves the separators it added).
path_entries() { tr ';' '\n' | grep -v '^$' || true; }
[ "$(reg_value "$environment" Path | path_entries)" = "$(path_entries <<<"$path_before")" ] && ok "the system PATH is as before" \
  || fail "the system PATH is '$(reg_value "$environment" Path)', was '$path_before'"
[ -f "$program_data/trusted-keys/vendor.pub" ] && ok "the administrator's key stays" || fail "the removal deleted an administrator's key"

echo "check-windows-installer: the checks ran in $((SECONDS - start)) s"
if [ "$failures" -gt 0 ]; then
  echo "check-windows-installer: $failures failed (logs in $work)" >&2
  exit 1
fi
