#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once: WINEPREFIX must be set. The user's
# shell folders (Documents and the like) become folders of the prefix instead of links to
# the build machine's home; wine-settings.reg maps SimSun to an installed CJK font and lets
# windows go without waiting for a window manager. The title bar's buttons are drawn with the
# Marlett font of Debian's fonts-wine (without it they show letters).
set -euo pipefail
: "${WINEPREFIX:?}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ ! -f /usr/share/wine/fonts/marlett.ttf ]; then
  echo "wine-prefix: Marlett is missing: install fonts-wine (scripts/setup.sh --windows)" >&2
  exit 1
fi

[ -f "$WINEPREFIX/.device-updater-ready" ] && exit 0

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
wineserver --wait

for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done

wine regedit /S "$(winepath -w "$HERE/wine-settings.reg")" >>"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
wineserver --wait
touch "$WINEPREFIX/.device-updater-ready"
