#!/usr/bin/env bash
# This build and the baseline side by side on the same scene (started just
# past the turn of a second), each in a 1920x1080 window on a server of its
# own, COMPLETE_RUNS times: the process and its X server together while the
# picture builds (2 s to BUILDING_SECONDS) and once it is complete (SECONDS_CPU
# from COMPLETE_AFTER on). Figures, medians over the runs, % of one core:
#   building_now, building_base, building_ratio (the median of the runs' ratios)
#   complete_now, complete_base, complete_ratio
cd "$(dirname "$0")/../.."
. bench/lib.sh

# complete_pair: appends one run's "NOW NOW_X BASE BASE_X" (building), then
# the same once complete, as one line to $TMP/complete.
complete_pair() {
  local now_pid base_pid start rest b0 b1 c0 c1
  pair_servers 1920x1200
  turn_of_second
  start=${EPOCHREALTIME%[.,]*}
  launch now_pid env DISPLAY="${PAIR_DISPLAYS[0]}" "$ORBITANE" -geometry 1920x1080+0+0
  launch base_pid env DISPLAY="${PAIR_DISPLAYS[1]}" "$BASE_ORBITANE" -geometry 1920x1080+0+0
  set -- "$now_pid" "${PAIR_PIDS[0]}" "$base_pid" "${PAIR_PIDS[1]}"
  sleep 2 # past start-up
  b0=$(cpu_sample "$@")
  sleep $((BUILDING_SECONDS - 2))
  b1=$(cpu_sample "$@")
  rest=$((start + COMPLETE_AFTER - ${EPOCHREALTIME%[.,]*}))
  [ "$rest" -le 0 ] || sleep "$rest"
  c0=$(cpu_sample "$@")
  sleep "$SECONDS_CPU"
  c1=$(cpu_sample "$@")
  stop "$now_pid" "$base_pid"
  stop_pair_servers
  echo "$(cpu_shares "$b0" "$b1") $(cpu_shares "$c0" "$c1")" | tee -a "$TMP/complete"
}

[ "$BUILDING_SECONDS" -gt 2 ] || fail "BUILDING_SECONDS=$BUILDING_SECONDS: more than the 2 s of start-up, please"
baseline_program
echo "== 1920x1080, own window: the process and its X server while the picture builds (0-$BUILDING_SECONDS s)"
echo "   and once it is complete ($COMPLETE_AFTER-$((COMPLETE_AFTER + SECONDS_CPU)) s); this build against"
echo "   $BASELINE, side by side on the same scene, $COMPLETE_RUNS runs (now, X, base, X; building, complete)"
: >"$TMP/complete"
for _ in $(seq "$COMPLETE_RUNS"); do complete_pair; done
# column_median N: the median of column N of $TMP/sums, to two places.
column_median() { cut -d' ' -f"$1" "$TMP/sums" | median - | awk '{ printf "%.2f", $1 }'; }
# Per run, each build's process + server from field F on, and their ratio.
for phase in building:1 complete:5; do
  f=${phase#*:}
  awk -v f="$f" '{ n = $(f) + $(f + 1); b = $(f + 2) + $(f + 3); printf "%.2f %.2f %.3f\n", n, b, (b > 0 ? n / b : 0) }' \
    "$TMP/complete" >"$TMP/sums"
  runs=$(cut -d' ' -f3 "$TMP/sums" | paste -sd' ')
  figure "${phase%:*}_now" "$(column_median 1)" % "process + X server, median of $COMPLETE_RUNS"
  figure "${phase%:*}_base" "$(column_median 2)" % "$BASELINE's, beside it"
  figure "${phase%:*}_ratio" "$(column_median 3)" x "the runs: $runs"
done
