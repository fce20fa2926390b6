#!/usr/bin/env bash
# The largest frames there are, and sizes beyond them. Mesa's llvmpipe draws
# at most 16384 x 16384, and one frame that size takes seconds in software
# (4 s on two idle cores, more on a busy machine); X allows windows up to
# 32767 a side, larger than the screen.
#   - SIGTERM or SIGINT while such a frame is being drawn ends the program
#     with status 0 at once, in its own window and in a borrowed one: the
#     signal does not wait for the frame. The whole frame costs 8 s of
#     processor time (4 s on each of two cores) and the signal comes two
#     seconds into it, so waiting for it would cost 4 s of processor time
#     more, or more on a busy machine, where the frame has had less of it
#     by then. The processor time the program uses after the signal tells
#     the two apart on any machine, so that is what is bounded
#     (CPU_AFTER_MS, a quarter of that; 40-60 ms were seen on a loaded
#     machine); the time to the end only has to be finite (NEVER_S): a
#     process that ends with 2 GB of buffers took 6-8 s to be reaped on a
#     heavily loaded machine, about 100 ms on an idle one.
#   - Resizes across the limit and back, each while the last frame may still
#     be in progress (16384, 16385, 32767, 1, 16384, 32767, then 640; square
#     windows, so both sides cross), leave the program running; it draws
#     again at 640 x 640 and gives the driver's buffers for the large sizes
#     back, and SIGTERM then ends it with 0 at once.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT
# After the shrink the program holds what a 640 x 640 window needs, far
# less than this; a driver that kept its buffers for 16384 x 16384 would
# hold 2 GB (a 1 GB back buffer in SysV shared memory, a 1 GB depth buffer).
RELEASED_MB=500
CPU_AFTER_MS=1000
start_xvfb 1024x768x24

# size WINDOW: prints WxH.
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# held_mb PID: the process's private and shared anonymous memory in MB
# (RssAnon + RssShmem of /proc/PID/status): the heap and the driver's
# buffers, and the SysV segment that the server shows the back buffer from.
held_mb() { awk '/^(RssAnon|RssShmem):/ { kb += $2 } END { print int(kb / 1024) }' "/proc/$1/status"; }

# cpu_ms PID: processor time the process has used so far, in milliseconds.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }

# children_cpu: sets ENDED_MS to the processor time of this shell's ended
# children, in milliseconds (the builtin times, which must run in this
# shell: a subshell's children are others).
children_cpu() {
  local u s
  times >"$WORK/times"
  { read -r _ && read -r u s; } <"$WORK/times"
  [[ "$u $s" =~ ^([0-9]+)m([0-9]+)[.,]([0-9]{3})s\ ([0-9]+)m([0-9]+)[.,]([0-9]{3})s$ ]] ||
    { echo "cannot read times: $u $s" >&2; exit 1; }
  local r=("${BASH_REMATCH[@]}")
  ENDED_MS=$(((10#${r[1]} + 10#${r[4]}) * 60000 + (10#${r[2]} + 10#${r[5]}) * 1000 + 10#${r[3]} + 10#${r[6]}))
}

# stop_working CASE NAME SIGNAL: stop_timed on orbitane run as NAME ($PID),
# then check_stop, and at most CPU_AFTER_MS of processor time used after
# the signal (set in AFTER_MS).
stop_working() {
  local at_signal ended0
  at_signal=$(cpu_ms "$PID")
  children_cpu
  ended0=$ENDED_MS
  stop_timed "$PID" "$3"
  children_cpu
  AFTER_MS=$((ENDED_MS - ended0 - at_signal))
  check_stop "$1" "$2"
  [ "$AFTER_MS" -le "$CPU_AFTER_MS" ] ||
    fail "$1: $AFTER_MS ms of processor time after the signal, expected $CPU_AFTER_MS at most"
}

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
  { [ -n "$W" ] && wait_drawn "$W"; } || { fail "$whose: nothing drawn at 640x480 ($(head -c 300 "$WORK/$name.err"))"; continue; }
  xdotool windowsize "$W" 16384 16384
  [ "$(size "$W")" = 16384x16384 ] || fail "$whose: the window is $(size "$W") after the resize to 16384x16384"
  # Two seconds into the first frame at that size (it starts at once and
  # takes several seconds); the processor time shows that it is at work.
  sleep 1
  c0=$(cpu_ms "$PID")
  sleep 1
  running "$PID" || { fail "$whose: ended at 16384x16384 ($(head -c 300 "$WORK/$name.err"))"; continue; }
  echo "$whose: $(($(cpu_ms "$PID") - c0)) ms of processor time in the second before SIG$sig"
  stop_working "$whose window, SIG$sig within a 16384x16384 frame" "$name" "$sig"
  echo "$whose: ended $MS ms and $AFTER_MS ms of processor time after SIG$sig"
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
{ [ -n "$W" ] && wait_drawn "$W"; } || { fail "resizes: nothing drawn at first ($(head -c 300 "$WORK/$name.err"))"; finish; }
for s in 16384 16385 32767 1 16384 32767 640; do
  xdotool windowsize "$W" "$s" "$s"
  sleep 1
  running "$PID" || { fail "resizes: ended at ${s}x$s ($(head -c 300 "$WORK/$name.err"))"; finish; }
done
[ "$(size "$W")" = 640x640 ] || fail "resizes: the window is $(size "$W"), expected 640x640"
# Drawn again: the picture's colours, and moving. The frame in progress at
# the last 16384 may take its seconds, or minutes on a busy machine, first.
# drawn_and_moving: two screenshots a second apart, lit and different.
drawn_and_moving() {
  drawn "$W" && shot "$W" "$WORK/a.ppm" && sleep 1 && shot "$W" "$WORK/b.ppm" &&
    ! cmp -s "$WORK/a.ppm" "$WORK/b.ppm"
}
within 300 drawn_and_moving || fail "resizes: nothing drawn at 640x640 within 300 s of the last resize"
running "$PID" || fail "resizes: ended after the last resize ($(head -c 300 "$WORK/$name.err"))"
held=$(held_mb "$PID")
echo "resizes: $held MB of anonymous and shared memory held at 640x640"
[ "$held" -lt "$RELEASED_MB" ] ||
  fail "resizes: $held MB held at 640x640, expected less than $RELEASED_MB: the buffers for 16384x16384 were kept"
# Here the program holds only what 640 x 640 needs, and no large frame is
# left to wait for.
stop_working "resizes: SIGTERM at 640x640" "$name" TERM
echo "resizes: ended $MS ms and $AFTER_MS ms of processor time after SIGTERM"

finish
