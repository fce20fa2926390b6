#!/usr/bin/env bash
# The saver commands that the manual page, the README and the desktop entry
# give to screen lockers and saver daemons, run the way such a program runs
# them: through sh -c, with the window id in XSCREENSAVER_WINDOW or on the
# command line, and ended with SIGTERM. Each must draw into the window it is
# given, open none of its own, and end with status 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24 -br # black root, so a drawn root is told from an empty one
build_xclient

# The program is found on PATH under its installed name, as the commands say.
mkdir -p "$WORK/bin"
ln -sf "$ORBITANE" "$WORK/bin/orbitane"
export PATH="$WORK/bin:$PATH"

desktop_exec=$(sed -n 's/^Exec=//p' "$ORBITANE_SOURCE_DIR/data/orbitane.desktop")
[ -n "$desktop_exec" ] || fail "the desktop entry has no Exec line"

# Columns: where the window comes from (own: a window of another client; root),
# then the command as a saver program would hand it to sh -c.
while IFS='|' read -r where command; do
  [ -n "$command" ] || continue
  if [ "$where" = own ]; then
    "$XCLIENT" window 320x240 >"$WORK/xclient.out" &
    owner=$!
    CLEANUP_PIDS+=("$owner")
    for i in $(seq 100); do
      [ -s "$WORK/xclient.out" ] && break
      sleep 0.1
    done
    W=$(head -1 "$WORK/xclient.out")
    [ -n "$W" ] || { fail "'$command': the helper made no window"; continue; }
  else
    owner=
    W=$(xwininfo -root | awk '/Window id:/ {print $4}')
  fi
  : >"$WORK/xclient.out"
  [ "$(brightest "$W")" -le 30 ] || fail "'$command': window $W is not black before the start"

  children=$(xwininfo -root -children | grep -c '^ *0x' || true)

  XSCREENSAVER_WINDOW=$W sh -c "$command" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  CLEANUP_PIDS+=("$PID")
  wait_drawn "$W" || fail "'$command': nothing was drawn into $W ($(head -c 300 "$WORK/err"))"
  [ "$(xwininfo -root -children | grep -c '^ *0x' || true)" = "$children" ] ||
    fail "'$command': opened a window of its own instead of drawing into $W"
  running "$PID" || fail "'$command': ended while drawing ($(head -c 300 "$WORK/err"))"
  # The saver program is the process the locker started (sh has exec'd it),
  # so the locker's SIGTERM reaches it.
  comm=$(cat "/proc/$PID/comm" 2>/dev/null || true)
  [ "$comm" = orbitane ] || fail "'$command': the started process is '$comm', not orbitane"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$RC" = 0 ] || fail "'$command': SIGTERM gave status $RC"
  if [ -n "$owner" ]; then
    kill "$owner" 2>/dev/null || true
    wait "$owner" 2>/dev/null || true
  fi
done <<CASES
own|exec orbitane -window-id "\$XSCREENSAVER_WINDOW"
own|exec orbitane --window-id \$((XSCREENSAVER_WINDOW))
root|exec $desktop_exec
CASES

finish
