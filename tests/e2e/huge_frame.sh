#!/usr/bin/env bash
# The largest frames there are, and sizes beyond them. Mesa's llvmpipe draws
# at most 16384 x 16384, and one frame that size takes about ten seconds in
# software; X allows windows up to 32767 a side, larger than the screen.
#   - SIGTERM or SIGINT while such a frame is being drawn ends the program
#     with status 0 at once, in its own window and in a borrowed one: the
#     signal does not wait for the frame. "At once" is bounded here by the
#     kernel, not by orbitane: the driver's buffers for such a frame are
#     about 2 GB, and the kernel frees a process's memory before its parent
#     learns that it ended. That takes 100 to 400 ms on a small VM (a plain
#     C program holding 2.2 GB takes 270 ms to die of SIGTERM), so the bound
#     is LARGE_EXIT_MS, far below the seconds the frame itself takes.
#   - Resizes across the limit and back, each while the last frame may still
#     be in progress (16384, 16385, 32767, 1, 16384, 32767, then 640; square
#     windows, so both sides cross), leave the program running; it draws
#     again at 640 x 640, and SIGTERM then ends it with 0 within 100 ms.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT
LARGE_EXIT_MS=1000
start_xvfb 1024x768x24

# size WINDOW: prints WxH.
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# cpu_ms PID: processor time the process has used so far, in milliseconds.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }

# --- A signal in the middle of a 16384 x 16384 frame. Columns: whose window,
# the signal.
while read -r whose sig; do
  name="orb-huge-$whose-$sig"
  if [ "$whose" = own ]; then
    start_orbitane "$name" -geometry 640x480+0+0
    W=$(find_window "$name")
  else
    foreign_window 640x480
    start_orbitane "$name" -window-id "$W"
  fi
  [ -n "$W" ] && wait_drawn "$W" || { fail "$whose: nothing drawn at 640x480 ($(head -c 300 "$WORK/$name.err"))"; continue; }
  xdotool windowsize "$W" 16384 16384
  [ "$(size "$W")" = 16384x16384 ] || fail "$whose: the window is $(size "$W") after the resize to 16384x16384"
  # Two seconds into the first frame at that size (it starts at once and
  # takes several seconds); the processor time shows that it is at work.
  sleep 1
  c0=$(cpu_ms "$PID")
  sleep 1
  running "$PID" || { fail "$whose: ended at 16384x16384 ($(head -c 300 "$WORK/$name.err"))"; continue; }
  echo "$whose: $(($(cpu_ms "$PID") - c0)) ms of processor time in the second before SIG$sig"
  stop_timed "$PID" "$sig"
  check_stop "$whose window, SIG$sig within a 16384x16384 frame" "$name" "$LARGE_EXIT_MS"
  echo "$whose: ended $MS ms after SIG$sig"
  [ "$whose" = own ] || kill "$owner" 2>/dev/null || true
done <<'CASES'
own TERM
borrowed TERM
own INT
CASES

# --- Resizes across the limit, each one second after the last: a frame at
# 16384 is still being drawn when the next size comes.
name=orb-huge-resizes
start_orbitane "$name" -geometry 640x640+0+0
W=$(find_window "$name")
[ -n "$W" ] && wait_drawn "$W" || { fail "resizes: nothing drawn at first ($(head -c 300 "$WORK/$name.err"))"; finish; }
for s in 16384 16385 32767 1 16384 32767 640; do
  xdotool windowsize "$W" "$s" "$s"
  sleep 1
  running "$PID" || { fail "resizes: ended at ${s}x$s ($(head -c 300 "$WORK/$name.err"))"; finish; }
done
[ "$(size "$W")" = 640x640 ] || fail "resizes: the window is $(size "$W"), expected 640x640"
# Drawn again: the picture's colours, and moving. The frame in progress at
# the last 16384 may take its ten seconds first.
drawn=
for i in $(seq 90); do
  b=$(brightest "$W")
  if [ -n "$b" ] && [ "$b" -gt 30 ] && shot "$W" "$WORK/a.ppm"; then
    sleep 1
    shot "$W" "$WORK/b.ppm" && ! cmp -s "$WORK/a.ppm" "$WORK/b.ppm" && { drawn=yes; break; }
  else
    sleep 1
  fi
done
[ -n "$drawn" ] || fail "resizes: nothing drawn at 640x640 within 90 s of the last resize"
running "$PID" || fail "resizes: ended after the last resize ($(head -c 300 "$WORK/$name.err"))"
stop_timed "$PID" TERM
check_stop "resizes: SIGTERM at 640x640" "$name"

finish
