#!/usr/bin/env bash
# The whole process, this build (now) and the baseline (base), each for
# SECONDS_CPU at the default delay, at 800x600 and 1920x1080, visible,
# unmapped (xdotool windowunmap) and covered by another client's window of
# the same size; one after the other on the same server, so on different
# scenes. Figures:
#   cpu_<build>_<size>_<mode>          CPU of all threads, % of one core
#   cpu_ratio_<size>_visible           now against base, visible
#   frames_per_step_<build>_<size>     frames presented per worker step, visible
#   seconds_per_generation_<build>_<size>
# The frame shim logs every frame presented and every texture upload; the
# program uploads its picture once a generation, so uploads mark
# generations, and a generation is cycle_steps worker steps (as bench_frame
# --scene reports it).
cd "$(dirname "$0")/../.."
. bench/lib.sh

lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# process_run BUILD BINARY SIZE MODE: the figures of one run.
process_run() {
  local build=$1 bin=$2 size=$3 mode=$4 tag=$1.$3.$4 pid w cover=''
  launch pid env ORBITANE_FRAME_TIMES_FILE="$TMP/frames.$tag" ORBITANE_UPLOADS_FILE="$TMP/uploads.$tag" \
    LD_PRELOAD="$FRAME_SHIM" "$bin" -geometry "$size+0+0"
  w=$(window_of "$pid")
  [ -n "$w" ] || fail "$tag: no window of the program appeared"
  sleep 2 # past start-up: the scene is built and drawn
  case $mode in
  unmapped) xdotool windowunmap "$w" ;;
  covered) borrowed_window "$size" cover ;;
  esac
  sleep 1
  local t0=$EPOCHREALTIME c0 f0 u0
  c0=$(ticks /proc/"$pid"/stat)
  f0=$(lines "$TMP/frames.$tag")
  u0=$(lines "$TMP/uploads.$tag")
  thread_ticks "$pid" >"$TMP/threads0.$tag"
  sleep "$SECONDS_CPU"
  local t1=$EPOCHREALTIME c1 f1 u1
  c1=$(ticks /proc/"$pid"/stat)
  f1=$(lines "$TMP/frames.$tag")
  u1=$(lines "$TMP/uploads.$tag")
  thread_ticks "$pid" >"$TMP/threads1.$tag"
  stop "$pid" ${cover:+"$cover"}
  local secs
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  figure "cpu_${build}_${size}_${mode}" "$(awk -v s="$secs" -v hz="$TICKS" -v c=$((c1 - c0)) 'BEGIN { printf "%.2f", c / hz / s * 100 }')" % \
    "of one core; $((f1 - f0)) frames, $((u1 - u0)) uploads; threads: $(thread_shares "$secs" "$TMP/threads0.$tag" "$TMP/threads1.$tag")"
  [ "$mode" = visible ] || return 0
  # Frames between the first and the last upload in the window, over the
  # steps of the generations in between.
  [ $((u1 - u0)) -ge 2 ] || fail "$tag: $((u1 - u0)) uploads in ${SECONDS_CPU} s, 2 needed: SECONDS_CPU is too short"
  local first last
  first=$(sed -n "$((u0 + 1))p" "$TMP/uploads.$tag" | cut -d' ' -f1)
  last=$(sed -n "${u1}p" "$TMP/uploads.$tag" | cut -d' ' -f1)
  read -r per_generation per_step < <(awk -v a="$first" -v b="$last" -v n=$((u1 - u0 - 1)) -v steps="$CYCLE_STEPS" \
    '$1 > a && $1 <= b { f++ } END { printf "%.2f %.2f\n", (b - a) / n, f / (steps * n) }' "$TMP/frames.$tag")
  figure "frames_per_step_${build}_${size}" "$per_step" "" "over $((u1 - u0 - 1)) generations of $CYCLE_STEPS steps"
  figure "seconds_per_generation_${build}_${size}" "$per_generation" s "$CYCLE_STEPS steps of 50 ms: 1.5 s at least"
}

main_server
baseline_program
CYCLE_STEPS=$(scene_fact cycle_steps)
echo "== the whole process for ${SECONDS_CPU} s at the default delay: this build (now) and $BASELINE (base)"
for size in 800x600 1920x1080; do
  for mode in visible unmapped covered; do
    process_run now "$ORBITANE" "$size" "$mode"
    process_run base "$BASE_ORBITANE" "$size" "$mode"
  done
  figure "cpu_ratio_${size}_visible" "$(ratio "${FIGURES[cpu_now_${size}_visible]}" "${FIGURES[cpu_base_${size}_visible]}")" \
    x "now against $BASELINE, one after the other (different scenes)"
done
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
