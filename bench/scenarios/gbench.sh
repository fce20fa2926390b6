#!/usr/bin/env bash
# The Google benchmarks of the grid and the picture (bench_grid,
# bench_picture): the median of REPETITIONS runs of each, wall time, as
# gbench_<benchmark> (characters other than letters, digits and _ become _).
cd "$(dirname "$0")/../.."
. bench/lib.sh

[ "$REPETITIONS" -ge 2 ] || fail "REPETITIONS=$REPETITIONS: a median needs 2 at least"
echo "== Google benchmarks (medians of $REPETITIONS repetitions)"
for b in bench_grid bench_picture; do
  "$BUILD/bench/$b" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
    --benchmark_out="$TMP/$b.json" --benchmark_out_format=json >/dev/null 2>&1
  found=0
  while read -r name time unit; do
    # six digits, without an exponent (which a figure's value may not have)
    time=$(awk -v t="$time" 'BEGIN { s = sprintf("%.6g", t); if (s ~ /e/) s = sprintf("%.9f", t); print s }')
    figure "gbench_${name//[^A-Za-z0-9_]/_}" "$time" "$unit"
    found=$((found + 1))
  done < <(jq -r '.benchmarks[] | select(.aggregate_name == "median") | "\(.run_name) \(.real_time) \(.time_unit)"' \
    "$TMP/$b.json")
  [ "$found" -gt 0 ] || fail "$b reported no medians"
done
