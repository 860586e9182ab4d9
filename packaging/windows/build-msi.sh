#!/usr/bin/env bash
# Builds the Windows installer from the folder that scripts/build-windows.sh stages for the zip
# (both programs, LICENSE.txt, README.txt, licences/):
#
#   packaging/windows/build-msi.sh STAGE VERSION OUTPUT.msi
#
# wixl reads DeviceUpdater.wxs and a list of the library licences made here; msibuild then adds
# what wixl 0.101 cannot write: the program's folder on the system PATH (Environment) and the
# rights of the folders under %ProgramData% (MsiLockPermissionsEx, Windows 7 and later).
# With DU_SIGN_CERT and DU_SIGN_KEY the MSI is signed (sign-windows.sh); the programs in STAGE
# are signed before, by scripts/build-windows.sh, so that the zip holds the same signed files.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
stage="$1" version="$2" output="$(realpath -m "$3")"

# wixl takes sources by paths relative to the folder it runs in.
for variable in DU_SIGN_CERT DU_SIGN_KEY DU_SIGN_CHAIN; do
  [ -n "${!variable:-}" ] && export "$variable=$(realpath "${!variable}")"
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$(realpath "$stage")" "$work/stage"
cd "$work"

# The program's icon for the Start menu and the list of installed programs.
convert "$HERE/../../resources/icon.png" -define icon:auto-resize=256,64,48,32,16 DeviceUpdater.ico

# One component per library licence; "*" gives each a GUID derived from its path.
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
  echo '  <ComponentGroup Id="Licences" Directory="LICENCESFOLDER">'
  n=0
  for file in stage/licences/*; do
    n=$((n + 1))
    echo "    <Component Id=\"Licence$n\" Guid=\"*\" Win64=\"yes\"><File Id=\"Licence$n\" Name=\"${file##*/}\" Source=\"$file\" KeyPath=\"yes\" /></Component>"
  done
  echo '  </ComponentGroup>'
  echo '</Fragment></Wix>'
} > licences.wxs

wixl -a x64 -D Version="$version" -D Stage=stage -D Icon=DeviceUpdater.ico \
     -o DeviceUpdater.msi "$HERE/DeviceUpdater.wxs" licences.wxs 2> >(grep -v -e "has no property named" -e '^$' >&2)

# Tables as msibuild imports them: column names, column types, table name and primary key.
# PATH: "=-*": set at install, taken out at removal, in the system's environment; "[~];" keeps
# what is there and adds the folder at its end.
printf '%s\r\n' $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' \
       $'SystemPath\t=-*PATH\t[~];[INSTALLFOLDER]\tConsoleProgram' > Environment.idt
# %ProgramData%\device-updater and its trusted-keys: not inherited from ProgramData (which lets
# users create files in new folders), full control for SYSTEM and Administrators, read and
# list for Users (0x1200a9: FILE_GENERIC_READ | FILE_EXECUTE), inherited by what is put inside.
rights='D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
printf '%s\r\n' $'MsiLockPermissionsEx\tLockObject\tTable\tSDDL\tCondition' $'s72\ts72\ts32\tl0\tS255' \
       $'MsiLockPermissionsEx\tMsiLockPermissionsEx' \
       "DataFolderRights"$'\t'"DATAFOLDER"$'\t'"CreateFolder"$'\t'"$rights"$'\t' \
       "TrustedKeysRights"$'\t'"TRUSTEDKEYSFOLDER"$'\t'"CreateFolder"$'\t'"$rights"$'\t' > MsiLockPermissionsEx.idt
msibuild DeviceUpdater.msi -i Environment.idt -i MsiLockPermissionsEx.idt
# wixl sequences no environment actions, as it writes no Environment table.
msibuild DeviceUpdater.msi \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

if [ -n "${DU_SIGN_CERT:-}" ]; then
  "$HERE/sign-windows.sh" DeviceUpdater.msi
fi
mv DeviceUpdater.msi "$output"
