# The Windows console program under Wine against the unit's real hidraw node (sourced by
# checks.sh): the release build of scripts/build-windows.sh, with hidapi's Windows backend, run
# from its folder on the host. hidapi's backend needs configuration manager functions that
# Wine lacks; the test-only cfgmgr32 stand-in (tests/wine) supplies them, built by run.sh into
# /rig. The prefix is the Windows tests' one (run.sh makes it when missing) under a memory layer:
# what Wine writes in the guest stays there, the stand-in goes into its system32.
#
# Under Wine 8 the unit's texts are not its USB strings: winebus takes the product from the
# kernel's HID name (the USB manufacturer and product joined: "VEK Rig Unit") and the
# manufacturer from the hidraw device itself, which on a real kernel has none, so it names it
# "hidraw". The rig's image (VEK / "Rig Unit") therefore finds no unit here (no_device); the
# image flashed under Wine is packed for the texts the unit reports there, which the program
# still compares.

wine_check="wine: the Windows console program lists and flashes the unit byte-exact"
wine_blocks=10
wine_cli="$WINDOWS_BUILD_DIR/device-updater-cli.exe"

if [ -n "${WINE_MISSING:-}" ]; then
  # In CI (run.sh --require-windows) a missing Windows build is a failure, by hand a check not run.
  if [ "${WINE_REQUIRED:-0}" = 1 ]; then fail "$wine_check" "$WINE_MISSING"; else not_run "$wine_check" "$WINE_MISSING"; fi
else
  # A display of its own (another group's may be gone): without one Wine makes no window but
  # message-only ones, and the program's messages travel through a hidden top-level window
  # (JUCE's), which Windows always gives a console program. Without it a message posted from a
  # worker thread is lost: the flash then waits for its device search's answer for ever (it
  # ends only when the main thread happens to post one after it). winebus opens the host's
  # hidraw nodes only with SDL off (Wine 8); Wine 10's wineserver needs the user's runtime folder.
  Xvfb :8 -screen 0 640x480x24 -nolisten tcp -noreset > "$work/wine-xvfb.out" 2>&1 &
  wine_xvfb=$!
  wine_env=(env DISPLAY=:8 WINEPREFIX=/tmp/wine-prefix WINEDEBUG=-all
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;cfgmgr32=n,b")
  mkdir -p "/run/user/$(id -u)"
  # wine_cli_run NAME ARGS...: as run_cli, the Windows program (its CRs taken out).
  wine_cli_run() {
    local name="$1" started=$SECONDS; shift
    "${wine_env[@]}" timeout 120 wine "$wine_cli" "$@" < /dev/null 2>&1 | tr -d '\r' > "$work/$name.out"
    echo "${PIPESTATUS[0]}" > "$work/$name.rc"
    echo "-- $name: wine device-updater-cli.exe $* (status $(cat "$work/$name.rc"), $((SECONDS - started)) s)"; cat "$work/$name.out"
  }
  # Waiting for the unit is also the list check's run: until the unit is listed with its
  # version (its first answers after Wine's bus brings it up can take longer than the program's
  # half second under emulation).
  wine_lists_unit() { wine_cli_run wine-list list --query-version; grep -q '^9527:c157.*version 1.0.0' "$work/wine-list.out"; }

  # A smaller image than the rig's (each report costs Wine's driver round trip under TCG).
  head -c $((wine_blocks * 540)) "$work/firmware.raw" > "$work/wine-firmware.raw"
  "$cli" pack "$work/wine-firmware.raw" -o "$work/wine-image.bin" --vendor-id 0x9527 --product-id 0xc157 \
      --manufacturer hidraw --product "VEK Rig Unit" --version 2.0.0 --post-update-delay 1 > "$work/wine-pack.out" 2>&1
  unplug 2
  plug 1 1.0.0 --expect "$work/wine-firmware.raw" --restart --updated-version 2.0.0
  wine_start=$SECONDS
  # The memory layer over the prefix (its own tmpfs: the root is an overlay already), owned by
  # root as Wine wants; then the wineserver with its services, now that the unit's node is
  # there, kept for every run.
  mkdir -p /tmp/wine-layer /tmp/wine-prefix
  mount -t tmpfs tmpfs /tmp/wine-layer && mkdir -p /tmp/wine-layer/u /tmp/wine-layer/w
  mount -t overlay -o "lowerdir=$WINE_PREFIX,upperdir=/tmp/wine-layer/u,workdir=/tmp/wine-layer/w" overlay /tmp/wine-prefix
  chown root:root /tmp/wine-prefix
  cp "$STAND_IN" /tmp/wine-prefix/drive_c/windows/system32/cfgmgr32.dll
  DISPLAY=:8 eventually 30 xdpyinfo
  "${wine_env[@]}" wineserver -p
  "${wine_env[@]}" wineboot > "$work/wineboot.out" 2>&1 < /dev/null
  echo "-- wine: services started in $((SECONDS - wine_start)) s"
  list_start=$SECONDS
  if ! eventually 60 wine_lists_unit; then
    fail "$wine_check" "the unit did not come up under Wine: $(tr '\n' ' ' < "$work/wine-list.out" | cut -c1-300)"
  else
    check "wine: list --query-version shows the unit's serial and version" \
      expect_result wine-list 0 "serial RIG-A" "version 1.0.0"
    echo "-- wine: listed with its version after $((SECONDS - list_start)) s"
    wine_cli_run wine-flash flash "$work/wine-image.bin" --json
    check "wine: flash writes the image byte-exact ($wine_blocks blocks)" \
      expect_unit 1 "update received: payload matches ($((wine_blocks * 540)) bytes)"
    check "wine: the flash follows the unit through its restart, its verdict a success" \
      expect_result wine-flash 0 '"result":"success"' "reports version 2.0.0"
  fi
  "${wine_env[@]}" wineserver -k; "${wine_env[@]}" wineserver -w
  umount /tmp/wine-prefix /tmp/wine-layer
  kill "$wine_xvfb"; wait "$wine_xvfb" 2>/dev/null
  echo "-- wine: the group took $((SECONDS - wine_start)) s"
fi
