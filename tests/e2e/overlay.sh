#!/usr/bin/env bash
# -overlay on X11, the saver: on a screen of two monitors (Xephyr heads
# side by side), one override-redirect window over each monitor, above a
# window another client mapped before, without a cursor, each showing a
# picture of its own; a second saver on the display ends at once and the
# first runs on; input within the grace after its first frames is let go
# by, and the first input after it ends the saver with status 0, nothing
# said; a saver started just after that stands down, one started after an
# idle time runs.
#
# The grace is judged from the frames the saver presented (the frame shim's
# log): input streams from before the start, every 50 ms, and the saver
# must stay for most of the grace after its last monitor's first frame.
# Without the grace it ends within an input's interval of that frame.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT SCENE_PROBE FRAME_TIMES_LIB

# How soon after a saver's end by input another stands down, in µs.
STALE_US=$(sed -n 's/^const long long kStaleIdleMicros = \([0-9]*\);$/\1/p' \
  "$ORBITANE_SOURCE_DIR/host/one_saver.h")
[ "${STALE_US:-0}" -gt 0 ] || { fail "no bound found in host/one_saver.h"; finish; }

start_xephyr_heads 640x480 640x480 || { fail "no Xephyr"; finish; }
glxinfo -B 2>/dev/null | grep -q '^direct rendering' || { fail "no GLX on Xephyr"; finish; }
rects=(640x480+0+0 640x480+640+0)

# saver_windows NAME: the saver's windows (our class, run as NAME), one a
# line, "ID GEOMETRY", topmost first, as xwininfo lists the root's children.
saver_windows() {
  xwininfo -root -children |
    awk -v class="(\"$1\" \"Orbitane\")" 'index($0, class) { print $1, $(NF - 1) }'
}
# placed NAME: the saver's windows are at the monitors' rectangles (they
# take their size once GL is ready to draw at it).
placed() {
  [ "$(saver_windows "$1" | awk '{ print $2 }' | sort)" = "$(printf '%s\n' "${rects[@]}" | sort)" ]
}

# --- The windows, their place in the stack, the cursor and the picture.
foreign_window 400x300
[ -n "$W" ] || { fail "no window of another client"; finish; }
xdotool mousemove 100 100 # over the other window (a jump makes no raw event)
shown=$("$XCLIENT" cursor)
[ "$shown" -gt 0 ] || fail "the cursor over another window shows no pixel ($shown): the cursor check sees nothing"
start_orbitane orb-saver -overlay
within "$NEVER_S" placed orb-saver ||
  fail "-overlay: windows at $(saver_windows orb-saver | awk '{ print $2 }' | tr '\n' ' ')expected one at each of ${rects[*]}"
while read -r id _; do
  info=$(xwininfo -id "$id")
  grep -q 'Override Redirect State: yes' <<<"$info" || fail "-overlay: window $id is not override-redirect"
  grep -q 'Map State: IsViewable' <<<"$info" || fail "-overlay: window $id is not viewable"
done < <(saver_windows orb-saver)
# The root's children, topmost first: ours above the other client's.
stack=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }')
other=$(grep -n "^$(printf '0x%x' "$W")\$" <<<"$stack" | cut -d: -f1)
while read -r id _; do
  ours=$(grep -n "^$id\$" <<<"$stack" | cut -d: -f1)
  [ -n "$other" ] && [ "$ours" -lt "$other" ] && continue
  fail "-overlay: window $id is not above the other client's window (stack: $(tr '\n' ' ' <<<"$stack"))"
done < <(saver_windows orb-saver)
shown=$("$XCLIENT" cursor)
[ "$shown" = 0 ] || fail "-overlay: the cursor over it shows $shown pixels, expected none"

# Each monitor shows the picture laid out for its size, the other window's
# place included.
judged() {
  local k at size
  shot root "$WORK/saver.ppm" || return 1
  for k in "${!rects[@]}"; do
    size=${rects[k]%%+*} at=${rects[k]#*+}
    pamcut -left "${at%+*}" -top "${at#*+}" -width "${size%x*}" -height "${size#*x}" \
      <"$WORK/saver.ppm" | pamdepth 255 >"$WORK/saver-$k.ppm"
    [ "$(generation "$WORK/saver-$k.ppm")" -ge 0 ] 2>/dev/null || return 1
    read -r _ _ lit <<<"$("$SCENE_PROBE" stats "$WORK/saver-$k.ppm")"
    [ $((lit * 10)) -ge $((${size%x*} * ${size#*x} * 9)) ] || return 1
  done
}
within 60 judged || fail "-overlay: no whole picture on each monitor within a minute"
running "$PID" || fail "-overlay: ended without input ($(head -c 300 "$WORK/orb-saver.err"))"

# --- One saver per display: a second -overlay ends at once with status 0
# and one line, makes no window, and the first runs on. (The saver started
# after this one has ended, below, shows that the claim goes with it.)
first=$PID
start_orbitane orb-second -overlay
wait_exit "$PID"
check_end "a second -overlay" orb-second "$RC" 0 "a saver already runs"
[ -z "$(saver_windows orb-second)" ] || fail "a second -overlay: made windows"
running "$first" || fail "a second -overlay: the first saver ended ($(head -c 300 "$WORK/orb-saver.err"))"
PID=$first
stop_timed "$PID" TERM
check_stop "-overlay, SIGTERM" orb-saver
[ ! -s "$WORK/orb-saver.err" ] || fail "-overlay: said $(head -c 300 "$WORK/orb-saver.err")"

# --- Input from before the start, every 100 ms: pointer motion as a mouse
# makes it, to and fro, so the pointer stays where it was.
stream() {
  while :; do
    xdotool mousemove_relative 3 0 2>/dev/null || true
    sleep 0.05
    xdotool mousemove_relative -- -3 0 2>/dev/null || true
    sleep 0.05
  done
}
stream &
streamer=$!
CLEANUP_PIDS+=("$streamer")
sleep 0.5
LD_PRELOAD=$FRAME_TIMES_LIB ORBITANE_FRAME_TIMES_FILE=$WORK/grace.frames start_orbitane orb-grace -overlay
# The moment the log has its second line (both scenes are made before the
# first frame, so that is the second monitor's first frame, when the saver
# shows everywhere), and the moment the saver is gone, each seen within
# 20 ms, with no process started in between but the sleep. The first
# frames have taken 17 s on a loaded machine; the end is bounded from them.
shown_at='' end=$((SECONDS + 2 * NEVER_S))
while running "$PID" && [ "$SECONDS" -lt "$end" ]; do
  if [ -z "$shown_at" ]; then
    lines=()
    [ ! -s "$WORK/grace.frames" ] || mapfile -t lines <"$WORK/grace.frames"
    [ "${#lines[@]}" -lt 2 ] || { shown_at=$EPOCHREALTIME end=$((SECONDS + NEVER_S)); }
  fi
  sleep 0.02
done
gone_at=$EPOCHREALTIME
wait_exit "$PID" 1
kill "$streamer" 2>/dev/null || true
# An idle daemon's stale idle starts a saver right after the user's input
# ended the last: it stands down. One started after the user has been idle
# a while (here, past the bound) is a saver again.
start_orbitane orb-stale -overlay
wait_exit "$PID"
check_end "-overlay just after input ended the last" orb-stale "$RC" 0 "ended by input just now"
sleep "$(awk -v us="$STALE_US" 'BEGIN { print us / 1000000 + 0.5 }')"
start_orbitane orb-later -overlay
within "$NEVER_S" placed orb-later || fail "-overlay after an idle time: no windows ($(head -c 300 "$WORK/orb-later.err"))"
stop_timed "$PID" TERM
check_stop "-overlay after an idle time, SIGTERM" orb-later
[ "$RC" = 0 ] || fail "-overlay under input: status $RC, expected 0 on input after the grace"
[ ! -s "$WORK/orb-grace.err" ] || fail "-overlay under input: said $(head -c 300 "$WORK/orb-grace.err")"
if [ -z "$shown_at" ]; then
  fail "-overlay under input: ended before a first frame on each monitor"
else
  stayed_ms=$(((10#${gone_at//[.,]/} - 10#${shown_at//[.,]/}) / 1000))
  [ "$stayed_ms" -ge $((INPUT_GRACE_MS / 2)) ] ||
    fail "-overlay under input: ended $stayed_ms ms after its last monitor's first frame, within the grace of $INPUT_GRACE_MS ms"
  echo "-overlay under input: ended with status $RC, $stayed_ms ms after its last monitor's first frame"
fi
finish
