#!/usr/bin/env bash
# orbitane's own window: its properties, that it draws, the FPS overlay, the
# ways to end it, the input that must not end it, and -dual.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT
start_xvfb 1024x768x24

# Properties a window manager reads, the default size, and a picture.
start_orbitane orb-props
W=$(find_window orb-props)
if [ -z "$W" ]; then
  fail "no window with WM_CLASS instance orb-props appeared"
else
  xprop -id "$W" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "orb-props", "Orbitane"' ||
    fail "WM_CLASS is $(xprop -id "$W" WM_CLASS)"
  xprop -id "$W" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW || fail "WM_DELETE_WINDOW is not in WM_PROTOCOLS"
  xprop -id "$W" WM_NAME | grep -q '"orb-props"' || fail "title is $(xprop -id "$W" WM_NAME)"
  size=$(xwininfo -id "$W" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 600x480 ] || fail "default size is $size, expected 600x480"
  wait_drawn "$W" || fail "the window stayed black"
fi
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "SIGTERM after drawing: exit status $RC"

# The FPS text is white, in the lower left corner.
start_orbitane orb-fps -fps -geometry 400x300
W=$(find_window orb-fps)
corner_max=0
white_corner() {
  corner_max=$(brightest "$W" 0 270 200 30)
  [ "$corner_max" = 255 ]
}
within 60 white_corner || fail "-fps: no white text in the lower left corner (brightest grey $corner_max)"
kill -TERM "$PID"
wait_exit "$PID"

# Every way to end the program, and the exit status each must give.
while read -r name how; do
  start_orbitane "$name"
  W=$(find_window "$name")
  [ -n "$W" ] || { fail "$how: no window"; continue; }
  case $how in
  key:*) xdotool key --window "$W" "${how#key:}" 2>/dev/null || true ;; # the window may be gone before the key is released
  wm-delete) "$XCLIENT" delete "$W" ;;
  signal:*) kill "-${how#signal:}" "$PID" ;;
  esac
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$how: expected exit status 0, got $RC ($(head -c 300 "$WORK/$name.err"))"
done <<'CASES'
orb-key-q key:q
orb-key-Q key:Q
orb-key-esc key:Escape
orb-key-ctrl-c key:ctrl+c
orb-wm-delete wm-delete
orb-term signal:TERM
orb-int signal:INT
CASES

# Other keys, lone modifiers and mouse clicks ring the bell and go on. The
# program handles events in turn, so once it has drawn the part a resize
# after them adds, it has handled them, however slow the machine.
start_orbitane orb-stays -geometry 400x300+0+0
W=$(find_window orb-stays)
wait_drawn "$W" || fail "ordinary input: the window stayed black"
xdotool key --window "$W" a space Return shift ctrl alt F1 2>/dev/null
xdotool click --window "$W" 1 2>/dev/null
xdotool windowsize "$W" 600 450 2>/dev/null
# handled: the program has ended, or drawn the part the resize added.
handled() { ! running "$PID" || drawn "$W" 400 300 200 150; }
within "$NEVER_S" handled || fail "ordinary input: not drawn at the size that came after it"
running "$PID" || fail "an ordinary key, a modifier or a click ended the program"
xdotool key --window "$W" q 2>/dev/null || true
wait_exit "$PID"
[ "$RC" = 0 ] || fail "q after other input: exit status $RC"

# Quit keys by the symbols the keyboard's layout puts on them, the same
# table as wayland.sh's, by X's key codes (the kernel's plus 8): on AZERTY
# the key labelled "a" sits where q sits on QWERTY, and "q" where "a" does.
# Keys that must leave the window running are followed by a resize, as
# above; the keys that end it then must, with status 0.
# The case | the layout | keys that keep it running | the key that ends it.
layout_cases=(
  "French: a at q's place keeps it, q at a's place ends it|fr|24|38"
  "French: c keeps it, Ctrl-C ends it|fr|54|ctrl+54"
  "French: Escape ends it|fr||Escape"
  "US: a keeps it, q ends it|us|38|24"
)
k=0
for row in "${layout_cases[@]}"; do
  IFS='|' read -r what layout keep end <<<"$row"
  k=$((k + 1))
  setxkbmap -layout "$layout" || fail "$what: setxkbmap $layout refused"
  start_orbitane "orb-layout-$k" -geometry 400x300+0+0
  W=$(find_window "orb-layout-$k")
  [ -n "$W" ] || { fail "$what: no window"; continue; }
  wait_drawn "$W" || fail "$what: the window stayed black"
  if [ -n "$keep" ]; then
    # shellcheck disable=SC2086 # the keys, one word each
    xdotool key --clearmodifiers --window "$W" $keep 2>/dev/null || true
    xdotool windowsize "$W" 600 450 2>/dev/null
    within "$NEVER_S" handled || fail "$what: not drawn at the size that came after key $keep"
    running "$PID" || fail "$what: ended on key $keep"
  fi
  xdotool key --clearmodifiers --window "$W" "$end" 2>/dev/null || true
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$what: exit status $RC after key $end, expected 0"
done
setxkbmap -layout us

# -dual: two windows of the same class, each drawn by its own context.
start_orbitane orb-dual -dual
windows=()
# both: sets windows to the program's; true once there are two.
both() {
  mapfile -t windows < <(xdotool search --classname '^orb-dual$' 2>/dev/null)
  [ ${#windows[@]} -ge 2 ]
}
within 60 both || true
if [ ${#windows[@]} -ne 2 ]; then
  fail "-dual: expected 2 windows, found ${#windows[@]}"
else
  for W in "${windows[@]}"; do wait_drawn "$W" || fail "-dual: window $W stayed black"; done
  running "$PID" || fail "-dual: the program ended ($(head -c 300 "$WORK/orb-dual.err"))"
  xdotool key --window "${windows[1]}" q 2>/dev/null || true
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "-dual: q in the second window gave exit status $RC"
fi

finish
