#!/usr/bin/env bash
# soak.sh SECONDS [orbitane options...]
#
# Runs $ORBITANE, built with sanitizers, on a private Xvfb for SECONDS with
# the given options and bursts of resizes of each of its windows (1 x 1, the
# largest size X allows, and sizes in between), then ends it with SIGTERM.
# With -fps every frame is drawn whole (the overlay is drawn over it);
# without, frames are drawn over the last one where the window keeps it, so
# tools/test.sh runs it both ways.
# Fails on any sanitizer report, if the program ends early or with a status
# other than 0, or if its windows are not drawn at their final size.
#
# The sanitizer options are set here, so the run is the same by hand and in
# tools/test.sh:
# - ThreadSanitizer halts at the first report. Its suppressions (tsan.supp)
#   name only code outside this project: the GL driver.
# - LP_NUM_THREADS=0 makes llvmpipe rasterise on the calling thread instead
#   of its own pool. Its pool synchronises in ways ThreadSanitizer cannot see
#   into (the driver is not instrumented), which only adds driver noise; the
#   threads of this project are the same either way.
# - AddressSanitizer runs without leak checking: Mesa leaves allocations
#   behind at exit in code it has already unloaded, where no suppression can
#   name them. UndefinedBehaviorSanitizer halts at the first error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/lib.sh"

seconds=${1:?usage: soak.sh SECONDS [orbitane options...]}
shift
export TSAN_OPTIONS="suppressions=$here/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LP_NUM_THREADS=0

start_xvfb 1280x1024x24
name=orb-soak
start_orbitane "$name" "$@"
log="$WORK/$name.err"

# The program's top-level windows: one, or two with -dual.
want=1
[[ " $* " == *" -dual "* ]] && want=2
windows=()
# all_there: sets windows to the program's; true once there are all, or it has ended.
all_there() {
  mapfile -t windows < <(xdotool search --classname "^$name\$" 2>/dev/null)
  [ ${#windows[@]} -ge $want ] || ! running "$PID"
}
within 60 all_there || true
[ ${#windows[@]} -eq $want ] || { fail "expected $want window(s), found ${#windows[@]}: $(head -c 2000 "$log")"; finish; }
# The first frame: an instrumented build at loads of 20 to 25 took 34 to 56 s
# from its start to the first frame of each window (its main thread getting
# under 2 s of processor time), before and after frames drew from a copy, so
# wait_drawn's minute is too tight here; a window never drawn still fails.
first_frame_s=180
# seen: the brightest grey level (0-255) of window W in a screenshot of it
# and in a screenshot of the screen where it is, so that a failure tells a
# window never drawn from a screenshot that misses what the screen shows.
seen() {
  local geo
  geo=$(xwininfo -id "$W" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print "-left", x, "-top", y, "-width", w, "-height", h}')
  shot root "$WORK/seen.ppm" || true
  # shellcheck disable=SC2086 # geo is the cut's arguments
  echo "window shot $(brightest "$W"), screen shot $(pnmcut $geo <"$WORK/seen.ppm" 2>/dev/null |
    pamdepth 255 | ppmtopgm | pamsumm -max -brief 2>/dev/null | cut -d. -f1)"
}
for W in "${windows[@]}"; do
  within "$first_frame_s" drawn "$W" || fail "window $W stayed black for $first_frame_s s: $(seen)"
done

# Each burst walks every window through these sizes, in a rotated order so
# that the bursts differ; 32767 x 32767 is the largest size X allows.
sizes=(1x1 640x480 32767x32767 300x200 1x480 1280x1024 640x1 57x33 1024x768 2x2 800x600 32767x1)
deadline=$(($(date +%s) + seconds))
bursts=0
while [ "$(date +%s)" -lt "$deadline" ] && running "$PID"; do
  for k in "${!sizes[@]}"; do
    s=${sizes[$(((k + bursts) % ${#sizes[@]}))]}
    for W in "${windows[@]}"; do xdotool windowsize "$W" "${s%x*}" "${s#*x}" 2>/dev/null || true; done
    sleep 0.05
  done
  bursts=$((bursts + 1))
  sleep 2
done
echo "$bursts bursts of ${#sizes[@]} resizes per window"
running "$PID" || fail "the program ended during the run: $(head -c 3000 "$log")"

# A final size that fits: every window is drawn at it.
# drawn_over: most of window W is the picture's colours, not the black
# background (the share in lit). Waited for up to a minute: an instrumented
# build on a loaded machine takes seconds for that frame, and a window that
# is never drawn over never gets there.
lit=
drawn_over() {
  lit=$(lit_share "$W" 0 0 400 280)
  awk -v m="$lit" 'BEGIN { exit !(m > 0.5) }'
}
for W in "${windows[@]}"; do xdotool windowsize "$W" 400 300 2>/dev/null || true; done
for W in "${windows[@]}"; do
  size=$(xwininfo -id "$W" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 400x300 ] || fail "window $W is $size after the last resize, expected 400x300"
  within 60 drawn_over || fail "window $W is not drawn over at 400x300 (lit share $lit)"
done

kill -TERM "$PID"
wait_exit "$PID" 60
[ "$RC" = 0 ] || fail "SIGTERM: exit status $RC, expected 0"
if grep -qE 'WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|SUMMARY: [A-Za-z]*Sanitizer' "$log"; then
  fail "sanitizer report:
$(head -c 20000 "$log")"
fi
finish
