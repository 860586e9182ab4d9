#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once: WINEPREFIX must be set. The user's
# shell folders (Documents and the like) become folders of the prefix instead of links to
# the build machine's home; wine-settings.reg maps SimSun to an installed CJK font and lets
# windows go without waiting for a window manager. The fonts of Debian's fonts-wine (Marlett
# draws the title bars' buttons, without it they show letters such as "r"; Tahoma is the
# dialogs' typeface) go into the prefix's Windows\Fonts: Debian's Wine 8 does not look for them
# where the package puts them. A prefix made before gets them at the next run.
set -euo pipefail
: "${WINEPREFIX:?}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WINE_FONTS=/usr/share/wine/fonts

if [ ! -f "$WINE_FONTS/marlett.ttf" ]; then
  echo "wine-prefix: Marlett is missing: install fonts-wine (scripts/setup.sh --windows)" >&2
  exit 1
fi

if [ -f "$WINEPREFIX/.device-updater-ready" ]; then
  [ -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ] || cp "$WINE_FONTS"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  exit 0
fi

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

cp "$WINE_FONTS"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine regedit /S "$(winepath -w "$HERE/wine-settings.reg")" >>"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
wineserver --wait
touch "$WINEPREFIX/.device-updater-ready"
