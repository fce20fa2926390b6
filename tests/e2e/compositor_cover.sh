#!/usr/bin/env bash
# Under a compositing manager the X server tells no window that it is
# covered, so orbitane works out from the stacking order whether another
# client's windows hide its place. The fault is frames drawn for nobody: a
# covered window or monitor that goes on presenting. Under the real picom,
# with its xrender and glx backends, frames counted by the frame shim:
# - our own window under an opaque window of another client presents
#   nothing; made translucent (_NET_WM_WINDOW_OPACITY) the cover lets it
#   draw, opaque again it stops, and taken away it draws again;
# - a window covering part of ours leaves it drawn;
# - -root under a window as large as the screen presents nothing, and draws
#   again once the window is gone.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT FRAME_TIMES_LIB
command -v picom >/dev/null || { echo "picom is missing (tools/lib.sh installs it)" >&2; exit 1; }

# more_than NAME COUNT: NAME has presented more than COUNT frames.
more_than() { [ "$(frames "$1")" -gt "$2" ]; }

# draws NAME: NAME presents a frame within NEVER_S (lib.sh).
draws() { within "$NEVER_S" more_than "$1" "$(frames "$1")"; }

# still_for NAME SECONDS: NAME presents no frame in SECONDS. A covered place
# drawn for nobody presents many a second, even on a loaded machine.
still_for() {
  local n
  n=$(frames "$1")
  sleep "$2"
  [ "$(frames "$1")" = "$n" ]
}

# stops NAME: within NEVER_S, NAME stays still for 3 seconds.
stops() { within "$NEVER_S" still_for "$1" 3; }

picom_up() { xwininfo -root -tree | grep -q '"picom"'; }
opacity() { xprop -id "$1" -f _NET_WM_WINDOW_OPACITY 32c -set _NET_WM_WINDOW_OPACITY "$2"; }

for backend in xrender glx; do
  picom --backend "$backend" --config /dev/null >"$WORK/picom-$backend.log" 2>&1 &
  cm=$!
  CLEANUP_PIDS+=("$cm")
  within "$NEVER_S" picom_up || fail "$backend: picom did not start ($(tail -c 300 "$WORK/picom-$backend.log"))"

  name=orb-own-$backend
  start_counted "$name" -geometry 400x300+0+0
  find_window "$name" >/dev/null
  draws "$name" || fail "$backend, own window: never drawn"
  foreign_window 800x600
  cover=$W cover_owner=$owner
  stops "$name" || fail "$backend, own window under an opaque window: still drawn"
  opacity "$cover" 0x80000000
  draws "$name" || fail "$backend, own window under a translucent window: not drawn"
  xprop -id "$cover" -remove _NET_WM_WINDOW_OPACITY
  stops "$name" || fail "$backend, own window under a window made opaque again: still drawn"
  kill -TERM "$cover_owner"
  wait "$cover_owner" || true
  draws "$name" || fail "$backend, own window uncovered: not drawn again"
  foreign_window 200x100
  part_owner=$owner
  sleep 1
  draws "$name" || fail "$backend, own window partly covered: not drawn"
  kill -TERM "$part_owner"
  wait "$part_owner" || true
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$backend, own window: status $RC after SIGTERM"

  name=orb-root-$backend
  start_counted "$name" -root
  draws "$name" || fail "$backend, -root: never drawn"
  foreign_window 800x600
  cover_owner=$owner
  stops "$name" || fail "$backend, -root under a full-screen window: still drawn"
  kill -TERM "$cover_owner"
  wait "$cover_owner" || true
  draws "$name" || fail "$backend, -root uncovered: not drawn again"
  running "$cm" || fail "$backend: picom ended ($(tail -c 300 "$WORK/picom-$backend.log"))"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$backend, -root: status $RC after SIGTERM"
  [ ! -s "$WORK/$name.err" ] || fail "$backend, -root: said $(head -c 300 "$WORK/$name.err")"
  kill -TERM "$cm"
  wait "$cm" || true
  within "$NEVER_S" eval '! picom_up' || fail "$backend: picom did not end"
done
finish
