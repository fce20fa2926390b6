#!/usr/bin/env bash
# The saver commands that the manual page, the README and the desktop entry
# give to screen lockers and saver daemons, run the way such a program runs
# them: through sh -c, with the window id in XSCREENSAVER_WINDOW or on the
# command line, and ended with SIGTERM. Each must draw into the window it is
# given, open none of its own, and end with status 0. The desktop entry's
# "orbitane -root" draws into the window XSCREENSAVER_WINDOW names, as the
# MATE and Xfce daemons expect, and on the root window without it; a value
# that names no window ends it with a message and status 1.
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

root=$(xwininfo -root | awk '/Window id:/ {print $4}')
# The brightest grey of the root window's right half, which the helper's
# window (at the top left, 320 x 240) does not cover.
root_right() {
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmcut -left 400 -top 0 -width 400 -height 600 |
    ppmtopgm | pamsumm -max -brief | cut -d. -f1
}

# XSCREENSAVER_WINDOW with -root that names no window: a one-line message
# naming the variable, status 1, nothing drawn. Columns: the value, a word
# the message must hold.
while IFS='|' read -r value culprit; do
  rc=0
  XSCREENSAVER_WINDOW=$value timeout 20 orbitane -root >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 1 ] || fail "XSCREENSAVER_WINDOW='$value': exit status $rc, expected 1"
  [ "$(wc -l <"$WORK/err")" = 1 ] && grep -q "XSCREENSAVER_WINDOW.*$culprit" "$WORK/err" ||
    fail "XSCREENSAVER_WINDOW='$value': message is not one line naming the variable and '$culprit': $(cat "$WORK/err")"
done <<'CASES'
zz|"zz"
0x|"0x"
-5|"-5"
0|"0"
0x3fffff0|no such window
4294967296|"4294967296"
CASES
[ "$(brightest "$root")" -le 30 ] || fail "a bad XSCREENSAVER_WINDOW still drew on the root window"

# Columns: where the window comes from (own: a window of another client; root),
# whether XSCREENSAVER_WINDOW names it (set) or is not in the environment
# (unset), then the command as a saver program would hand it to sh -c.
while IFS='|' read -r where env command; do
  [ -n "$command" ] || continue
  if [ "$where" = own ]; then
    foreign_window 320x240
    [ -n "$W" ] || { fail "'$command': the helper made no window"; continue; }
  else
    owner=
    W=$(xwininfo -root | awk '/Window id:/ {print $4}')
  fi
  : >"$WORK/xclient.out"
  [ "$(brightest "$W")" -le 30 ] || fail "'$command': window $W is not black before the start"

  children=$(xwininfo -root -children | grep -c '^ *0x' || true)

  if [ "$env" = set ]; then
    XSCREENSAVER_WINDOW=$W sh -c "$command" >"$WORK/out" 2>"$WORK/err" &
  else
    env -u XSCREENSAVER_WINDOW sh -c "$command" >"$WORK/out" 2>"$WORK/err" &
  fi
  PID=$!
  CLEANUP_PIDS+=("$PID")
  wait_drawn "$W" || fail "'$command': nothing was drawn into $W ($(head -c 300 "$WORK/err"))"
  [ "$(xwininfo -root -children | grep -c '^ *0x' || true)" = "$children" ] ||
    fail "'$command': opened a window of its own instead of drawing into $W"
  if [ "$where" = own ]; then
    [ "$(root_right)" -le 30 ] || fail "'$command' ($env): drew on the root window, not only into $W"
  fi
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
own|set|exec orbitane -window-id "\$XSCREENSAVER_WINDOW"
own|set|exec orbitane --window-id \$((XSCREENSAVER_WINDOW))
own|set|exec $desktop_exec
root|unset|exec $desktop_exec
CASES

finish
