#!/usr/bin/env bash
# The real program in a 1920x1080 window for WORKER_SECONDS, every frame
# logged by the frame shim: each thread's share of one core (schedstat), the
# worker's as worker_cpu; the peak resident set halfway and at the end
# (peak_rss_half, peak_rss), beside a GL program that only clears and swaps
# for FLOOR_SECONDS (peak_rss_floor); its frames in the first 5 s (every
# snake fresh), 5-20 s and the last 30 s (the snakes that stay), median and
# p99 of each.
cd "$(dirname "$0")/../.."
. bench/lib.sh

FLOOR_SECONDS=10

# Run time of each thread in nanoseconds (schedstat): "tid name ns" lines.
snapshot() {
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")"
  done 2>/dev/null
}
hwm_mb() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }

main_server
echo "== the real program at 1920x1080 for ${WORKER_SECONDS} s: CPU per thread, peak resident set, frames"
launch pid env ORBITANE_FRAME_TIMES_FILE="$TMP/frames" LD_PRELOAD="$FRAME_SHIM" \
  "$ORBITANE" -geometry 1920x1080+0+0
sleep 1 # past start-up: the worker has started with the first reshape
snapshot "$pid" >"$TMP/cpu0"
t0=$EPOCHREALTIME
sleep $((WORKER_SECONDS / 2))
hwm_half=$(hwm_mb "$pid")
sleep $((WORKER_SECONDS - WORKER_SECONDS / 2))
snapshot "$pid" >"$TMP/cpu1"
t1=$EPOCHREALTIME
hwm_end=$(hwm_mb "$pid")
stop "$pid"

# Per thread name: "name threads share", the share of one core in per cent.
awk -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
  NR == FNR { start[$1] = $3; next }
  { used = ($1 in start) ? $3 - start[$1] : $3
    share[$2] += used / (secs * 1e9) * 100; count[$2]++ }
  END { for (n in share) printf "%s %d %.2f\n", n, count[n], share[n] }' "$TMP/cpu0" "$TMP/cpu1" |
  sort >"$TMP/threads"
figure worker_cpu "$(awk '$1 == "orbitane-worker" { print $3 }' "$TMP/threads")" % \
  "of one core over ${WORKER_SECONDS} s; all threads: $(awk '{ printf "%s%s x%d %s", (NR > 1 ? ", " : ""), $1, $2, $3 }' "$TMP/threads")"
figure peak_rss_half "$hwm_half" MB "VmHWM after $((WORKER_SECONDS / 2)) s"
figure peak_rss "$hwm_end" MB "VmHWM after ${WORKER_SECONDS} s"
figure peak_rss_floor \
  "$("$BENCH_FRAME" --floor "$FLOOR_SECONDS" --sizes 1920x1080 | awk '{ printf "%.1f", $4 / 1024 }')" MB \
  "a GL program that only clears and swaps, ${FLOOR_SECONDS} s"
frame_figures real_frames_1920x1080_0_5s "$TMP/frames" 0 5
frame_figures real_frames_1920x1080_5_20s "$TMP/frames" 5 20
frame_figures real_frames_1920x1080_last_30s "$TMP/frames" $((WORKER_SECONDS > 31 ? WORKER_SECONDS - 31 : 0)) end
