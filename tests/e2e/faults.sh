#!/usr/bin/env bash
# Faults from outside while orbitane starts or runs: a display that accepts
# the connection but never answers, the borrowed window vanishing while
# frames are drawn back to back, and a burst of 100 resizes from 1 x 1 up to
# the largest size X allows, which is more than the GL driver can draw.
# Each must end in a message and the documented status, or leave the program
# running and drawing, never in a crash or a hang.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT SILENT_SERVER
start_xvfb 1024x768x24

# silent_up: the silent server has printed its display number, or has gone.
silent_up() { [ -s "$WORK/silent.out" ] || ! kill -0 "$server" 2>/dev/null; }

# --- A display that never answers: given up after 10 s with status 1, or at
# once on a stop signal with status 0 and nothing said: a SIGALRM from
# another process is not the time limit's. Columns: how the helper listens,
# the display name with N for the number it got, what is done to orbitane.
# A signal that waited for the display would end the program when it gives
# up, 9 s after the signal: the bound is half of that.
CONNECTING_STOP_MS=4500
while IFS='|' read -r kind display action; do
  # Emptied first: the redirection below truncates the file only when the
  # child gets to it, and the last row's number must not be read as this one's.
  rm -f "$WORK/silent.out"
  "$SILENT_SERVER" "$kind" >"$WORK/silent.out" 2>&1 &
  server=$!
  CLEANUP_PIDS+=("$server")
  within "$NEVER_S" silent_up || true
  n=$(head -1 "$WORK/silent.out")
  [[ $n =~ ^[0-9]+$ ]] || { fail "$kind: the silent server did not start: $n"; continue; }
  name=${display//N/$n}
  start_orbitane orb-silent -display "$name"
  t0=$(date +%s)
  if [ "$action" = wait ]; then
    wait_exit "$PID"
    [ "$RC" = 1 ] || fail "$name: exit status $RC, expected 1 after the connection timed out"
    grep -q "\"$name\" did not answer" "$WORK/orb-silent.err" ||
      fail "$name: no message about the silent display: $(head -c 300 "$WORK/orb-silent.err")"
    [ "$(($(date +%s) - t0))" -ge 5 ] || fail "$name: gave up after less than 5 s"
  else
    sleep 1
    running "$PID" || fail "$name: ended before the signal: $(head -c 300 "$WORK/orb-silent.err")"
    stop_timed "$PID" "$action"
    check_stop "$name: SIG$action while connecting" orb-silent "$CONNECTING_STOP_MS"
    [ ! -s "$WORK/orb-silent.err" ] || fail "$name: SIG$action: said $(head -c 300 "$WORK/orb-silent.err")"
    echo "$name: ended $MS ms after SIG$action"
  fi
  [ "$(wc -l <"$WORK/orb-silent.err")" -le 1 ] || fail "$name: more than one line on stderr"
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
done <<'CASES'
unix|:N|wait
tcp|127.0.0.1:N|wait
unix|:N|TERM
tcp|127.0.0.1:N|INT
unix|:N|ALRM
CASES

# --- The borrowed window vanishes while frames are drawn back to back
# (-delay 0), so the end often lands in the middle of a frame: its owner
# destroys it, or the owner is killed and the server destroys it. Status 0
# and one line naming the window every time.
for round in 1 2 3 4 5 6; do
  foreign_window 800x600
  start_orbitane orb-vanish -window-id "$W" -delay 0
  wait_drawn "$W" || fail "round $round: nothing drawn into $W"
  sleep 0.$((RANDOM % 10))
  how=TERM
  [ $((round % 2)) = 0 ] && how=KILL
  kill "-$how" "$owner"
  wait_exit "$PID"
  grep -q "was destroyed" "$WORK/orb-vanish.err" || fail "round $round: no message about the window's end"
  check_end "round $round (owner got SIG$how)" orb-vanish "$RC" 0 "\\b$W\\b"
  wait "$owner" 2>/dev/null || true
done

# --- 100 resizes of its own window, starting too big to draw: 1 x 1, the
# largest size X allows (32767 x 32767, more than GL can draw), and sizes in
# between, the last one 400 x 300. The program must keep running and show
# the scene at the final size.
start_orbitane orb-resize -geometry 32767x32767+0+0
W=$(find_window orb-resize)
[ -n "$W" ] || { fail "resize: no window ($(head -c 300 "$WORK/orb-resize.err"))"; finish; }
within "$NEVER_S" grep -q "larger than OpenGL can draw" "$WORK/orb-resize.err" ||
  fail "resize: no message that 32767x32767 is too big to draw"
running "$PID" || { fail "resize: ended at 32767x32767: $(head -c 300 "$WORK/orb-resize.err")"; finish; }
sizes=(1x1 32767x32767 640x480 16384x1 1x16384 2x2 1024x768 32767x1 1x32767 320x240)
for k in $(seq 0 98); do
  s=${sizes[$(((k * 7) % ${#sizes[@]}))]}
  xdotool windowsize "$W" "${s%x*}" "${s#*x}" 2>/dev/null || fail "resize: xdotool could not resize to $s"
  [ $((k % 10)) = 9 ] && sleep 0.3 # let a few frames in between
  running "$PID" || { fail "resize: ended at $s: $(head -c 300 "$WORK/orb-resize.err")"; finish; }
done
xdotool windowsize "$W" 400 300
size=$(xwininfo -id "$W" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 400x300 ] || fail "resize: the window is $size, expected 400x300"
# The picture's colours over most of the window, not the black background.
lit=
drawn_over() {
  lit=$(lit_share "$W")
  awk -v m="$lit" 'BEGIN { exit !(m > 0.5) }'
}
within 60 drawn_over || fail "resize: the window is not drawn over at 400x300 (lit share $lit)"
# Still moving at that size: two screenshots a second apart differ.
moved() { shot "$W" "$WORK/a.ppm" && sleep 1 && shot "$W" "$WORK/b.ppm" && ! cmp -s "$WORK/a.ppm" "$WORK/b.ppm"; }
within "$NEVER_S" moved || fail "resize: nothing moves at 400x300"
running "$PID" || fail "resize: ended"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "resize: SIGTERM gave exit status $RC"
finish
