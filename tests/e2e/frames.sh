#!/usr/bin/env bash
# How frames reach the screen, in our own window, on the root and in a
# borrowed window: the first frame shows the picture at the window's size at
# once, however long the delay; frames are drawn over the last one where the
# canvas keeps it (not with -fps, whose text is drawn over each frame);
# nothing is drawn while other windows cover the window, and drawing resumes
# when they go; two resizes in quick succession give a frame at the final
# size, not one drawn into a buffer of the size in between.
#
# The preload FRAME_LOG_LIB (frame_log.c) writes one line per presented
# frame: "WHOLE WIDTH HEIGHT", WHOLE 0 for a frame drawn over the last one.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT FRAME_LOG_LIB

# frames LOG: the number of frames presented so far.
frames() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# wait_frames LOG N: waits until at least N frames were presented, up to
# NEVER_S (lib.sh): the faults are frames that never come, or only after a
# pause of 100 s.
wait_frames() {
  local end=$((SECONDS + NEVER_S))
  until [ "$(frames "$1")" -ge "$2" ]; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# run_in SETUP NAME ARGS...: starts orbitane as NAME with the frame log in
# SETUP (own: a window of its own, 400 x 300 at the top left; root; borrowed:
# another client's 400 x 300 window); sets PID, LOG and TARGET (the window
# to look at: an id, or "root").
run_in() {
  local setup=$1 name=$2
  shift 2
  LOG="$WORK/$name.frames"
  rm -f "$LOG"
  local where=()
  case $setup in
  own) where=(-geometry 400x300+0+0) ;;
  root) where=(-root) ;;
  borrowed)
    foreign_window 400x300
    where=(-window-id "$W")
    ;;
  esac
  FRAME_LOG="$LOG" LD_PRELOAD="$FRAME_LOG_LIB" start_orbitane "$name" "${where[@]}" "$@"
  case $setup in
  own) TARGET=$(find_window "$name") ;;
  root) TARGET=root ;;
  borrowed) TARGET=$W ;;
  esac
}

# stop NAME: ends the orbitane started last and any helper window.
stop() {
  running "$PID" || fail "$1: orbitane ended ($(head -c 300 "$WORK/$1.err"))"
  kill -TERM "$PID" 2>/dev/null || true
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$1: SIGTERM gave status $RC"
  if [ -n "${owner:-}" ]; then
    kill "$owner" 2>/dev/null || true
    wait "$owner" 2>/dev/null || true
    owner=
  fi
}

# The first frame, with delays that leave it on screen for seconds: the
# picture over the whole window, drawn at the window's size.
while read -r setup delay size; do
  owner=
  name="orb-first-$setup-$delay"
  run_in "$setup" "$name" -delay "$delay"
  what="$setup, -delay $delay"
  if ! wait_frames "$LOG" 1; then
    fail "$what: no frame within $NEVER_S s"
    stop "$name"
    continue
  fi
  share=$(lit_share "$TARGET")
  awk -v s="$share" 'BEGIN { exit !(s >= 0.9) }' ||
    fail "$what: the first frame lights $share of the window, expected the picture (0.9 or more)"
  read -r _ width height <"$LOG"
  [ "${width}x$height" = "$size" ] || fail "$what: the first frame was drawn at ${width}x$height, expected $size"
  stop "$name"
done <<CASES
own 5000000 400x300
own 100000000 400x300
root 100000000 800x600
borrowed 100000000 400x300
CASES

# Kept frames, and nothing drawn while covered. KEPT: whether most frames
# may be drawn over the last one (the visuals of Xvfb's GLX include ones
# that swap by copy).
while read -r setup kept options; do
  owner=
  name="orb-kept-$setup${options//[ -]/_}"
  # shellcheck disable=SC2086 # the options are words
  run_in "$setup" "$name" $options
  what="$setup${options:+ $options}"
  wait_frames "$LOG" 20 || fail "$what: fewer than 20 frames within $NEVER_S s"
  total=$(frames "$LOG")
  over=$(tail -n +3 "$LOG" | grep -c '^0 ' || true) # the first frames are whole
  if [ "$kept" = yes ]; then
    [ "$((2 * over))" -ge "$((total - 2))" ] ||
      fail "$what: $over of $((total - 2)) frames drawn over the last one, expected most"
  else
    [ "$over" = 0 ] || fail "$what: $over frames drawn over the last one, expected none"
  fi
  # A window of another client over the whole screen, made last, so on top
  # (mapped when foreign_window returns). The program hears of it before
  # its next frame, so one frame, begun before, may still be presented,
  # however slow the machine; one that went on drawing would present dozens
  # in these 3 s.
  window_owner=${owner:-}
  foreign_window 800x600
  before=$(frames "$LOG")
  cover=$owner
  owner=$window_owner
  sleep 3
  after=$(frames "$LOG")
  [ "$after" -le $((before + 1)) ] || fail "$what: $((after - before)) frames drawn in 3 s while covered"
  kill -TERM "$cover"
  wait "$cover" || true
  wait_frames "$LOG" "$((after + 1))" || fail "$what: no frame within $NEVER_S s of being uncovered"
  stop "$name"
done <<CASES
own yes
own no -fps
root yes
borrowed yes
CASES

# Two resizes 5 ms apart, then the first frame at the final size must fill
# the window; the delay keeps a wrong frame on screen long enough to see.
owner=
run_in own orb-resize -delay 5000000
wait_frames "$LOG" 1 || fail "resize: no first frame"
xdotool windowsize "$TARGET" 500 400 sleep 0.005 windowsize "$TARGET" 600 450
if within "$NEVER_S" grep -qs ' 600 450$' "$LOG"; then
  share=$(lit_share "$TARGET")
  awk -v s="$share" 'BEGIN { exit !(s >= 0.9) }' ||
    fail "resize: the frame after two quick resizes lights $share of the window, expected 0.9 or more"
else
  fail "resize: no frame at 600x450 within $NEVER_S s"
fi
stop orb-resize
finish
