#!/usr/bin/env bash
# Drawing into windows orbitane does not own: a window of another client
# (-window-id, hex and decimal) and the root window (-root). orbitane must draw
# there, leave the window's properties, size and mapping alone, and end with
# status 0 and a message when the window goes away.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT
start_xvfb 800x600x24 -br # black root, so a drawn root is told from an empty one

for form in hex decimal; do
  foreign_window 320x240
  [ -n "$W" ] || { fail "$form: the helper made no window"; continue; }
  id=$W
  [ "$form" = decimal ] && id=$((W))
  props_before=$(xprop -id "$W")
  info_before=$(xwininfo -id "$W" | grep -E 'Width|Height|Map State')

  start_orbitane "orb-foreign-$form" -window-id "$id"
  wait_drawn "$W" || fail "$form: nothing was drawn into window $W ($(head -c 300 "$WORK/orb-foreign-$form.err"))"
  running "$PID" || fail "$form: orbitane ended while drawing ($(head -c 300 "$WORK/orb-foreign-$form.err"))"
  [ "$(xprop -id "$W")" = "$props_before" ] || fail "$form: the window's properties changed"
  [ "$(xwininfo -id "$W" | grep -E 'Width|Height|Map State')" = "$info_before" ] ||
    fail "$form: the window's size or map state changed"

  kill -TERM "$owner" # the owner destroys its window and stays connected
  wait_exit "$PID" 15
  [ "$RC" = 0 ] || fail "$form: window destroyed by its owner: exit status $RC, expected 0"
  grep -q destroyed "$WORK/orb-foreign-$form.err" || fail "$form: no message about the window's end on stderr"
  wait "$owner" || true
done

# A size change by the owner reaches orbitane; it keeps drawing at the new size.
foreign_window 200x150
start_orbitane orb-resized -window-id "$W"
wait_drawn "$W" || fail "resize: nothing drawn before the resize"
xdotool windowsize "$W" 400 300
sleep 2
lower_right=$(brightest "$W" 200 150 200 150)
[ "$lower_right" -gt 30 ] || fail "resize: the part of the window added by the resize stayed black"
running "$PID" || fail "resize: orbitane ended"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$RC" = 0 ] || fail "resize: SIGTERM gave exit status $RC"
kill -TERM "$owner"

# The root window.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
start_orbitane orb-root -root
wait_drawn "$root" || fail "-root: the root window stayed black ($(head -c 300 "$WORK/orb-root.err"))"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$RC" = 0 ] || fail "-root: SIGTERM gave exit status $RC"

finish
