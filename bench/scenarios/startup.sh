#!/usr/bin/env bash
# Start-up: milliseconds from exec to the first presented frame (the
# first_swap shim timestamps the first swap once the server has it, and
# ends the process), STARTS times, of the program in a 1920x1080 window and
# of a GL program that only clears (bench_frame --floor): startup and
# startup_floor, medians.
cd "$(dirname "$0")/../.."
. bench/lib.sh

# start_up NAME COMMAND...: the median of STARTS start-ups as figure NAME.
start_up() {
  local name=$1 out=$TMP/$1 _
  shift
  : >"$out"
  for _ in $(seq "$STARTS"); do
    rm -f "$TMP/swap"
    (
      export LD_PRELOAD=$FIRST_SWAP ORBITANE_FIRST_SWAP_FILE=$TMP/swap
      echo "$EPOCHREALTIME" >"$TMP/exec"
      exec "$@"
    ) >/dev/null 2>&1 || true
    [ -s "$TMP/swap" ] &&
      awk -v a="$(cat "$TMP/exec")" -v b="$(cat "$TMP/swap")" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$out"
    sleep 0.3
  done
  figure "$name" "$(median "$out")" ms \
    "$(sort -n "$out" | awk -v n="$STARTS" 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%d of %d runs presented a frame, min %s, max %s", NR, n, lo, hi }')"
}

main_server
echo "== start-up: exec to the first presented frame, 1920x1080 window (ms)"
start_up startup "$ORBITANE" -geometry 1920x1080+0+0
start_up startup_floor "$BENCH_FRAME" --floor 1 --sizes 1920x1080
