# Sourced by the window tests: focus_other_window gives the keyboard focus to a window of
# another program (started once, its pid in $other, its window in $otherWin). There is no
# window manager here: only an explicit raise brings the program's window back. Needs fail().
focus_other_window() {
  if [ -z "$other" ]; then
    xmessage -name du-other-window "another window" >/dev/null 2>&1 &
    other=$!
  fi
  otherWin=""
  for _ in $(seq 1 100); do
    otherWin=$(xdotool search --onlyvisible --classname '^du-other-window$' 2>/dev/null | head -n 1)
    [ -n "$otherWin" ] && break
    sleep 0.1
  done
  [ -n "$otherWin" ] || fail "the other window did not appear"
  xdotool windowfocus --sync "$otherWin" || fail "could not focus the other window"
}
