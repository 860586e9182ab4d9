# The window program in the guest, on a virtual display (sourced by checks.sh): started with
# the image and no unit, it notices the unit's plug-in by itself, writes it when Start Update
# is pressed, shows the success alert, and looks for the unit again after its restart.

app="$BUILD_DIR/DeviceUpdater_artefacts/$(grep -oP 'CMAKE_BUILD_TYPE:STRING=\K.*' "$BUILD_DIR/CMakeCache.txt")/Device Updater"
shots=/rig/shots; mkdir -p "$shots"
shot() { import -window root "$shots/$1.png" 2>/dev/null; }
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

if [ ! -x "$app" ]; then
  fail "window: notices the plug-in, writes the unit, shows the success alert" "not run, $app is not built"
else
  export DISPLAY=:7 XDG_RUNTIME_DIR=/tmp/window-runtime
  mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.out" 2>&1 &
  xvfb_pid=$!
  eventually 30 xdpyinfo
  unplug 1; unplug 2
  HOME=/tmp/window-home "$app" "$image" > "$work/window.out" 2>&1 &
  app_pid=$!
  eventually 60 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Device Updater$" 2>/dev/null)" ]'
  win=$(window_of '^Device Updater$')
  shot 1-no-unit
  plug 1 1.0.0 "${updating[@]}"
  # Noticed by itself: nobody presses Refresh; a format-2 image has the unit asked its version.
  check "window: notices the plug-in by itself" eventually 30 unit_said 1 "version asked"
  shot 2-unit-found
  # Start Update: the button at the window's bottom left, of the window shown now (the one found
  # at the start may have been a window the program has replaced since). The button is enabled
  # only once the unit's answer has reached the screen: clicked again until data arrives (a
  # click while the update runs meets a disabled button).
  click_start() {
    xdotool mousemove --window "$(window_of '^Device Updater$')" 100 352 click 1 2>/dev/null
    eventually 2 unit_said 1 "receiving data"
  }
  eventually 60 click_start
  check "window: writes the unit byte-exact" eventually 60 unit_said 1 "update received: payload matches (54000 bytes)"
  check "window: shows the success alert" eventually 60 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Upgrade finished!$" 2>/dev/null)" ]'
  shot 3-alert
  asked_after_restart() { sed -n '/plugged in again/,$p' "$(unit_log 1)" | grep -q "version asked"; }
  check "window: asks the unit at its new node after the restart" eventually 30 asked_after_restart
  kill $app_pid $xvfb_pid 2>/dev/null; wait $app_pid $xvfb_pid 2>/dev/null
  unplug 1
fi
