#!/usr/bin/env bash
# A window hidden through an ancestor is not drawn. X sends the window itself
# no event when an ancestor is unmapped: our own window inside the frame a
# reparenting window manager makes (the frame is unmapped when the window is
# iconified), and a borrowed window whose parent its owner unmaps. Each
# set-up: frames go on in the ancestor, none is presented while the ancestor
# is unmapped (counted by the frame shim), and the window is drawn again as
# soon as it is mapped.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT FRAME_TIMES_LIB

# more_frames NAME COUNT: true once NAME has presented more than COUNT
# frames, waiting up to NEVER_S (lib.sh): the fault is a window never drawn.
more_frames() {
  local end=$((SECONDS + NEVER_S))
  until [ "$(frames "$1")" -gt "$2" ]; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Our own window, put into another client's window as a window manager
# puts it into its frame. Sets NAME, W (the window drawn) and FRAME.
setup_own_in_frame() {
  NAME=orb-framed
  start_counted "$NAME" -geometry 300x200+0+0
  W=$(find_window "$NAME")
  foreign_window 400x300
  FRAME=$W
  W=$(find_window "$NAME")
  "$XCLIENT" reparent "$W" "$FRAME" || fail "own window: not put into the frame"
}

# A borrowed window that is a child of another window of its owner.
setup_borrowed_in_parent() {
  NAME=orb-nested
  foreign_window 400x300
  FRAME=$W
  foreign_window 320x240
  "$XCLIENT" reparent "$W" "$FRAME" || fail "borrowed window: not put into its parent"
  start_counted "$NAME" -window-id "$W"
}

for setup in setup_own_in_frame setup_borrowed_in_parent; do
  $setup
  what=${setup#setup_}
  if [ -z "$W" ] || [ -z "$FRAME" ]; then
    fail "$what: no window"
    continue
  fi
  wait_drawn "$W" || fail "$what: the window stayed black"
  n=$(frames "$NAME")
  more_frames "$NAME" "$n" || fail "$what: no frames inside the mapped ancestor"

  # The program hears of the unmap before its next frame, so one frame, begun
  # before, may still be presented, however slow the machine; a program that
  # went on drawing would present dozens in these 3 s.
  xdotool windowunmap --sync "$FRAME"
  before=$(frames "$NAME")
  sleep 3
  hidden=$(($(frames "$NAME") - before))
  [ "$hidden" -le 1 ] || fail "$what: $hidden frames presented in 3 s with the ancestor unmapped"

  xdotool windowmap --sync "$FRAME"
  more_frames "$NAME" "$((before + hidden))" ||
    fail "$what: not drawn again within $NEVER_S s of the ancestor's map"
  wait_drawn "$W" || fail "$what: black after the ancestor's map"

  running "$PID" || fail "$what: orbitane ended ($(head -c 300 "$WORK/$NAME.err"))"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$what, SIGTERM: expected status 0, got $RC"
done
finish
