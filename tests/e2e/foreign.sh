#!/usr/bin/env bash
# Drawing into windows orbitane does not own: a window of another client
# (-window-id, hex and decimal) and the root window (-root). orbitane must draw
# there, leave the window's properties, size and mapping alone, and end with
# status 0 and a message when the window goes away. The saver commands of the
# manual page and the desktop entry, run as a screen locker runs them, draw
# into the window they are given.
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
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$form: window destroyed by its owner: exit status $RC, expected 0"
  grep -q destroyed "$WORK/orb-foreign-$form.err" || fail "$form: no message about the window's end on stderr"
  wait "$owner" || true
done

# A size change by the owner reaches orbitane; it keeps drawing at the new size.
foreign_window 200x150
start_orbitane orb-resized -window-id "$W"
wait_drawn "$W" || fail "resize: nothing drawn before the resize"
xdotool windowsize "$W" 400 300
within "$NEVER_S" drawn "$W" 200 150 200 150 || fail "resize: the part of the window added by the resize stayed black"
running "$PID" || fail "resize: orbitane ended"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "resize: SIGTERM gave exit status $RC"
kill -TERM "$owner"

# The saver commands of the manual page and the README, run the way a
# screen locker runs them: through sh -c, ended with SIGTERM. Each must draw
# into the window it is given and open none of its own, and the process the
# locker started must be orbitane itself (sh has exec'd it), so that the
# SIGTERM reaches it. The program is found on PATH under its installed name,
# as the commands say.
mkdir -p "$WORK/bin"
ln -sf "$ORBITANE" "$WORK/bin/orbitane"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
# The root's children that a window manager would manage: a window of our
# own would be one; the canvas drawn on the root is override-redirect.
top_levels() {
  local w n=0
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' && n=$((n + 1))
  done
  echo "$n"
}
# Columns: where the window comes from (own: a window of another client, at
# the top left, 320 x 240; root), then the command as a locker would hand it
# to sh -c, with WINDOW standing for the window's id.
while IFS='|' read -r where command; do
  if [ "$where" = own ]; then
    foreign_window 320x240
    [ -n "$W" ] || { fail "'$command': the helper made no window"; continue; }
  else
    owner=
    W=$root
  fi
  command=${command//WINDOW/$W}
  [ "$(brightest "$W")" -le 30 ] || fail "'$command': window $W is not black before the start"
  children=$(top_levels)
  PATH="$WORK/bin:$PATH" sh -c "$command" >"$WORK/saver.out" 2>"$WORK/saver.err" &
  PID=$!
  CLEANUP_PIDS+=("$PID")
  wait_drawn "$W" || fail "'$command': nothing was drawn into $W ($(head -c 300 "$WORK/saver.err"))"
  [ "$(top_levels)" = "$children" ] ||
    fail "'$command': opened a window of its own instead of drawing into $W"
  if [ "$where" = own ]; then
    # The root's right half, which the helper's window does not cover.
    [ "$(brightest root 400 0 400 600)" -le 30 ] || fail "'$command': drew on the root window, not only into $W"
  fi
  running "$PID" || fail "'$command': ended while drawing ($(head -c 300 "$WORK/saver.err"))"
  comm=$(cat "/proc/$PID/comm" 2>/dev/null || true)
  [ "$comm" = orbitane ] || fail "'$command': the started process is '$comm', not orbitane"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "'$command': SIGTERM gave status $RC"
  if [ -n "$owner" ]; then
    kill "$owner" 2>/dev/null || true
    wait "$owner" 2>/dev/null || true
  fi
done <<CASES
own|exec orbitane -window-id WINDOW
own|exec orbitane --window-id \$((WINDOW))
own|SAVER_WINDOW=WINDOW; exec orbitane -window-id "\$SAVER_WINDOW"
root|exec orbitane -root
CASES

# The root window.
start_orbitane orb-root -root
wait_drawn "$root" || fail "-root: the root window stayed black ($(head -c 300 "$WORK/orb-root.err"))"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "-root: SIGTERM gave exit status $RC"

finish
