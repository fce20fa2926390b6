#!/usr/bin/env bash
# Whole frames, the scene's construction and the worker's hold on the mutex,
# in-process (bench_frame, FRAMES frames per phase, STEPS steps before the
# survivors' frames, HOLD_STEPS steps timed for the mutex). Its table goes to
# stdout as it is; the figures taken from it:
#   construction                          orbitane_init, median
#   frame_<phase>_<size>_median, _p99     each phase at each size
#   mutex_hold_commit_max, _step_max      longest hold of the mutex per step
#   allocations_per_frame                 C++ allocations, the most over the phases
#   uploads_per_commit                    texture uploads per stale picture or commit
#   worker_share_paced                    the worker's steps at the real pacing
cd "$(dirname "$0")/../.."
. bench/lib.sh

main_server
echo "== whole frames, construction, worker (in-process; times in ms)"
"$BENCH_FRAME" --frames "$FRAMES" --steps "$STEPS" --hold-steps "$HOLD_STEPS" | tee "$TMP/frame"

# bench_frame's rows: the measure, the window (for frames), then n, median,
# p99, max and the notes. As tab-separated fields, the window empty for none:
awk 'match($0, / +([0-9]+x[0-9]+ +)?[0-9]+ +[0-9]+[.][0-9]+ +[0-9]+[.][0-9]+ +[0-9]+[.][0-9]+/) {
       what = substr($0, 1, RSTART - 1); note = substr($0, RSTART + RLENGTH); sub(/^ +/, "", note)
       n = split(substr($0, RSTART, RLENGTH), f, " "); where = (n == 5) ? f[1] : ""
       print what "\t" where "\t" f[n - 3] "\t" f[n - 2] "\t" f[n - 1] "\t" f[n] "\t" note }' "$TMP/frame" >"$TMP/rows"
# column WHAT WHERE N: field N of the row of that measure and window.
column() { awk -F'\t' -v what="$1" -v where="$2" -v n="$3" '$1 == what && $2 == where { print $n; exit }' "$TMP/rows"; }

figure construction "$(column "construction: orbitane_init" "" 4)" ms "median of the builds, the first included"
while read -r size; do
  for phase in "clear + swap only:clear_swap" "fresh scene:fresh" "full trails:full_trails" \
    "survivors:survivors" "survivors, worker paced:survivors_paced"; do
    what="frame: ${phase%:*}"
    figure "frame_${phase#*:}_${size}_median" "$(column "$what" "$size" 4)" ms "$(column "$what" "$size" 7)"
    figure "frame_${phase#*:}_${size}_p99" "$(column "$what" "$size" 5)" ms
  done
done < <(awk -F'\t' '$1 == "frame: fresh scene" { print $2 }' "$TMP/rows")
figure mutex_hold_commit_max "$(column "worker: mutex held, commit step" "" 6)" ms
figure mutex_hold_step_max "$(column "worker: mutex held, pre-compute step" "" 6)" ms "the pre-compute steps"
figure --zero-ok allocations_per_frame "$(grep -o 'new/frame [0-9.]*' "$TMP/frame" | awk '{ if ($2 > m) m = $2 } END { print m + 0 }')" \
  "" "the most over the phases"
# Uploads against the stale pictures (no worker running) and the commits (a
# paced worker) of every phase; none of either means nothing was measured.
read -r uploads stale < <(grep -o 'uploads [0-9]* ([a-z ]* [0-9]*)' "$TMP/frame" |
  awk '{ u += $2; c += $NF + 0 } END { print u + 0, c + 0 }')
[ "$stale" -gt 0 ] || fail "no stale picture and no commit in bench_frame's frames"
figure --zero-ok uploads_per_commit "$(ratio "$uploads" "$stale")" "" "$uploads uploads for $stale stale pictures/commits"
figure worker_share_paced "$(awk '/^worker: share of one core, paced/ { sub(/%.*/, ""); print $NF }' "$TMP/frame")" % \
  "busy time of the steps over their paced wall time"
