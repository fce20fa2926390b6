#!/usr/bin/env bash
# Performance figures in one run, on a private Xvfb (Mesa's llvmpipe renders):
#   - the Google benchmarks of the grid and the picture (bench/);
#   - whole frames, the scene's construction and the worker's hold on the
#     mutex, in-process (bench/frame/bench_frame);
#   - the real program: start-up from exec to the first presented frame (a
#     preload shim timestamps the first swap), the worker thread's share of
#     one core over a minute, every frame's draw callback (another shim) and
#     the peak resident set at 1920 x 1080.
# Other processes on the machine show up in every figure: run it on an idle one.
#
# Usage: tools/bench.sh [BUILD_DIR]      (default build-perf; RelWithDebInfo)
# Environment: WORKER_SECONDS (60), STARTS (9), FRAMES (200), STEPS (2900).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-perf}
WORKER_SECONDS=${WORKER_SECONDS:-60}
STARTS=${STARTS:-9}
FRAMES=${FRAMES:-200}
STEPS=${STEPS:-2900}

echo "== building in $BUILD"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j2 --target orbitane bench_grid bench_picture bench_frame first_swap \
  frame_times >/dev/null
ORBITANE=$BUILD/orbitane
SHIM=$(ls "$BUILD"/bench/frame/*first_swap.so)
FRAME_SHIM=$(ls "$BUILD"/bench/frame/*frame_times.so)

. tools/xvfb.sh
TMP=$(mktemp -d)
ORB_PID=
cleanup() {
  [ -n "$ORB_PID" ] && kill "$ORB_PID" 2>/dev/null || true
  stop_all_xvfb
  rm -rf "$TMP"
}
trap cleanup EXIT

# A screen larger than the largest window measured, so no window is clipped.
start_xvfb 1920x1200x24
echo "== Xvfb on $DISPLAY; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
glxinfo -B 2>/dev/null | grep -E "OpenGL renderer" || true

echo
echo "== Google benchmarks (medians of 5 repetitions)"
for b in bench_grid bench_picture; do
  "$BUILD/bench/$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console 2>/dev/null | grep -E "_median|_max|^Benchmark|^-" || true
done

echo
echo "== whole frames, construction, worker (in-process; times in ms)"
"$BUILD/bench/frame/bench_frame" --frames "$FRAMES" --steps "$STEPS" | tee "$TMP/frame"

# start_up FILE COMMAND...: milliseconds from exec to the first presented
# frame, one line per run, into FILE.
start_up() {
  local out=$1 i
  shift
  : >"$out"
  for i in $(seq "$STARTS"); do
    rm -f "$TMP/swap"
    (
      export LD_PRELOAD=$SHIM ORBITANE_FIRST_SWAP_FILE=$TMP/swap
      echo "$EPOCHREALTIME" >"$TMP/exec"
      exec "$@"
    ) >/dev/null 2>&1 || true
    [ -s "$TMP/swap" ] &&
      awk -v a="$(cat "$TMP/exec")" -v b="$(cat "$TMP/swap")" 'BEGIN{printf "%.1f\n", (b-a)*1000}' >>"$out"
    sleep 0.3
  done
  sort -n "$out" | awk '
    { v[NR] = $1 }
    END { if (NR == 0) { print "no first frame seen"; exit }
          m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "runs %d  median %.1f  min %.1f  max %.1f\n", NR, m, v[1], v[NR] }'
}
median_of() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo
echo "== start-up: exec to the first presented frame, 1920x1080 window (ms)"
echo "orbitane:                        $(start_up "$TMP/start" "$ORBITANE" -geometry 1920x1080+0+0)"
echo "floor (GL program that only clears): $(start_up "$TMP/start_floor" "$BUILD/bench/frame/bench_frame" --floor 1 --sizes 1920x1080)"

echo
echo "== the real program at 1920x1080 for ${WORKER_SECONDS} s: CPU per thread, peak resident set"
ORBITANE_FRAME_TIMES_FILE=$TMP/frames LD_PRELOAD=$FRAME_SHIM \
  "$ORBITANE" -geometry 1920x1080+0+0 >/dev/null 2>&1 &
ORB_PID=$!
sleep 1 # past start-up: the worker has started with the first reshape
# Run time of each thread in nanoseconds (schedstat), keyed by "tid name".
snapshot() {
  local t
  for t in /proc/"$ORB_PID"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")"
  done 2>/dev/null
}
snapshot >"$TMP/cpu0"
t0=$EPOCHREALTIME
sleep $((WORKER_SECONDS / 2))
hwm_half=$(awk '/VmHWM/ {print $2}' /proc/"$ORB_PID"/status)
sleep $((WORKER_SECONDS - WORKER_SECONDS / 2))
snapshot >"$TMP/cpu1"
t1=$EPOCHREALTIME
hwm_end=$(awk '/VmHWM/ {print $2}' /proc/"$ORB_PID"/status)
kill "$ORB_PID"
wait "$ORB_PID" 2>/dev/null || true
ORB_PID=
awk -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" '
  NR == FNR { start[$1] = $3; next }
  { used = ($1 in start) ? $3 - start[$1] : $3
    share[$2] += used / (secs * 1e9) * 100; count[$2]++ }
  END { for (n in share) printf "thread %-18s x%d  %6.2f %% of one core\n", n, count[n], share[n] }
' "$TMP/cpu0" "$TMP/cpu1" | sort
echo "peak resident set (VmHWM): $((hwm_half / 1024)) MB after $((WORKER_SECONDS / 2)) s, $((hwm_end / 1024)) MB after ${WORKER_SECONDS} s"
hwm_floor=$("$BUILD/bench/frame/bench_frame" --floor 10 --sizes 1920x1080 | awk '{print $4}')
echo "floor (GL program that only clears and swaps, 10 s): $((hwm_floor / 1024)) MB"

# frame_stats FILE FROM TO: median / p99 of the frames that ended FROM .. TO s
# after the first one.
frame_stats() {
  awk -v a="$2" -v b="$3" '$1 >= a && $1 < b { print $2 }' "$1" | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR == 0) { print "no frames"; exit }
          k = int(NR * 0.99) + 1; if (k > NR) k = NR
          printf "%.1f / %.1f ms (%d frames)\n", v[int(NR / 2) + 1], v[k], NR }'
}
echo
echo "== frames of the real program at 1920x1080 (draw callback, glXMakeCurrent to swap; median / p99)"
echo "0-5 s (fresh, up to 128 snakes):  $(frame_stats "$TMP/frames" 0 5)"
echo "5-20 s:                           $(frame_stats "$TMP/frames" 5 20)"
echo "last 30 s (the snakes that stay): $(frame_stats "$TMP/frames" $((WORKER_SECONDS - 31)) 1000)"

# ---- summary
worker=$(awk -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" '
  NR == FNR { start[$1] = $3; next }
  $2 == "orbitane-worker" { used += ($1 in start) ? $3 - start[$1] : $3 }
  END { printf "%.2f %%", used / (secs * 1e9) * 100 }' "$TMP/cpu0" "$TMP/cpu1")
echo
echo "== summary (this machine: $(nproc) cores, $(glxinfo -B 2>/dev/null | sed -n 's/.*OpenGL renderer string: //p'))"
printf '%-48s %-10s %s\n' "metric (frames: median / p99)" "target" "measured"
printf '%-48s %-10s %s\n' "start-up, exec to first frame (median)" "<= 150 ms" \
  "$(median_of "$TMP/start") ms (clear-only GL program: $(median_of "$TMP/start_floor") ms)"
printf '%-48s %-10s %s\n' "scene construction, orbitane_init (median)" "" \
  "$(awk 'index($0,"construction:")==1 {print $4}' "$TMP/frame") ms"
printf '%-48s %-10s %s\n' "peak resident set at 1920x1080" "<= 64 MB" \
  "$((hwm_end / 1024)) MB (clear-only GL program: $((hwm_floor / 1024)) MB)"
printf '%-48s %-10s %s\n' "worker thread, share of one core over ${WORKER_SECONDS} s" "<= 3 %" "$worker"
printf '%-48s %-10s %s\n' "worker: longest hold of the mutex, commit step" "<= 1 ms" \
  "$(awk 'index($0,"worker: mutex held, commit")==1 {print $(NF)}' "$TMP/frame") ms"
printf '%-48s %-10s %s\n' "worker: longest hold of the mutex, other steps" "<= 1 ms" \
  "$(awk 'index($0,"worker: mutex held, pre")==1 {print $9}' "$TMP/frame") ms"
for size in 800x600 1280x1024 1920x1080; do
  for what in "frame: clear + swap only" "frame: fresh scene" "frame: full trails" "frame: survivors " \
    "frame: survivors, worker paced"; do
    line=$(awk -v what="$what" -v win="$size" 'index($0, what) == 1 && substr($0, 36, length(win)) == win' "$TMP/frame" | head -1)
    [ -n "$line" ] || continue
    set -- $(echo "${line:35}")
    printf '%-48s %-10s %s\n' "in-process: ${what#frame: } $size" "" "$3 / $4 ms"
  done
done
printf '%-48s %-10s %s\n' "real program 1920x1080, frames 0-5 s" "" "$(frame_stats "$TMP/frames" 0 5)"
printf '%-48s %-10s %s\n' "real program 1920x1080, frames of the last 30 s" "" \
  "$(frame_stats "$TMP/frames" $((WORKER_SECONDS - 31)) 1000)"
printf '%-48s %-10s %s\n' "C++ allocations per frame (all frames)" "0" \
  "$(grep -o 'new/frame [0-9.]*' "$TMP/frame" | awk '{ if ($2 > m) m = $2 } END { print m + 0 }') (max over phases)"
printf '%-48s %-10s %s\n' "texture uploads" "per commit" \
  "$(grep -o 'uploads [0-9]* ([a-z ]* [0-9]*)' "$TMP/frame" | awk '{ u += $2; c += $NF+0 } END { printf "%d uploads for %d stale pictures/commits", u, c }')"
