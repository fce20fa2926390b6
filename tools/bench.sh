#!/usr/bin/env bash
# Performance figures in one run, on private X servers (Mesa's llvmpipe
# renders): builds BUILD_DIR (RelWithDebInfo), runs the bench scenarios, each
# one group of figures (bench/scenarios/*.sh, in the order below; see each
# script's head), then prints every figure beside its target
# (bench/summary.py; the targets are in bench/targets.tsv alone).
#
#   gbench         the Google benchmarks of the grid and the picture
#   frame          whole frames, construction, the worker's hold on the mutex,
#                  in-process (bench_frame)
#   startup        exec to the first presented frame
#   worker         the real program at 1920x1080: CPU per thread, peak
#                  resident set, frames
#   small_windows  frames of the first seconds at 400x300 and 800x600
#   process        the whole process against the baseline: visible, unmapped,
#                  covered; frames per worker step, seconds per generation
#   memory         the resident set by owner, against the scene's own data
#   grow_shrink    a window grown to 16384x16384 and shrunk again
#   ways           -root and a borrowed window, each beside its own window
#   monitors       -root on two monitors against one
#   complete       the picture building and complete, against the baseline
#                  side by side
#   expose         an Expose to the repaint on screen
#   signals        SIGTERM to the end of the process
#   pace           the worker's steps side by side: softpipe against
#                  llvmpipe, an X server stopped three times against a twin
#   address_limit  the smallest ulimit -v each mode runs under
#   wayland        -root under headless sway against an own X11 window, under
#                  a fullscreen window, and its frames kept against whole
#                  (runs sway as nobody, so it needs root)
#   battery        -on-battery pause on battery (a mock of UPower on a
#                  private bus): the whole process's CPU, and no frame
#
# Each figure is one JSON line in BUILD_DIR/bench.jsonl (emptied first). A
# scenario that measures nothing where it expects a figure fails with a line
# that says so; the others still run, and the exit status is 1.
# Other processes on the machine show up in every figure: run it on an idle one.
#
# Usage: tools/bench.sh [--baseline REF] [BUILD_DIR [SCENARIO...]]
#   BUILD_DIR: default build-perf. SCENARIO: only these (default: all).
#   REF: the commit to compare with (default 53ab66d, the last one before
#   root and borrowed windows kept their frames); built from `git archive`
#   with the same cmake flags, once, in BUILD_DIR/baseline-REF.
# Environment, the knobs (full-run defaults; bench/lib.sh): WORKER_SECONDS
# (60), STARTS (9), FRAMES (200), STEPS (2900), HOLD_STEPS (3000),
# REPETITIONS (5), SECONDS_CPU (30: each whole-process run), MEMORY_SECONDS
# (30: before the resident set is read), BUILDING_SECONDS (140),
# COMPLETE_AFTER (150: the last generation comes about 145 s after the
# start), COMPLETE_RUNS (3: pairs of this build and the baseline), EXPOSES
# (7), SIGNALS (5: runs per state), PACE_SECONDS (40: each side-by-side pace
# run), BATTERY_SECONDS (20: at rest on battery).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh

SCENARIOS=(gbench frame startup worker small_windows process compositor memory grow_shrink ways monitors complete
  expose signals pace address_limit wayland battery)
export BENCH_BASELINE=53ab66d
while [ $# -gt 0 ]; do
  case $1 in
  --baseline) BENCH_BASELINE=${2:?--baseline needs a commit}; shift 2 ;;
  --baseline=*) BENCH_BASELINE=${1#--baseline=}; shift ;;
  *) break ;;
  esac
done
git rev-parse --verify --quiet "$BENCH_BASELINE^{commit}" >/dev/null ||
  { echo "--baseline $BENCH_BASELINE: no such commit" >&2; exit 2; }
export BENCH_BUILD=${1:-build-perf}
[ $# -le 1 ] || SCENARIOS=("${@:2}")
for s in "${SCENARIOS[@]}"; do
  [ -x "bench/scenarios/$s.sh" ] || { echo "no scenario bench/scenarios/$s.sh" >&2; exit 2; }
done
export BENCH_RESULTS=$BENCH_BUILD/bench.jsonl

install_missing
echo "== building in $BENCH_BUILD"
cmake -S . -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BENCH_BUILD" -j2 --target orbitane bench_grid bench_picture bench_frame first_swap \
  frame_times worker_steps e2e_xclient >/dev/null
start_xvfb
about="$(nproc) cores, $(glxinfo -B 2>/dev/null | sed -n 's/.*OpenGL renderer string: //p')"
stop_all_xvfb
about="$about; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

: >"$BENCH_RESULTS"
failed=()
for s in "${SCENARIOS[@]}"; do
  echo
  "bench/scenarios/$s.sh" || failed+=("$s")
done
echo
python3 bench/summary.py "$BENCH_RESULTS" bench/targets.tsv \
  "$about, $(cut -d' ' -f1-3 /proc/loadavg) at the end; figures in $BENCH_RESULTS"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: scenarios that failed: ${failed[*]}" >&2
  exit 1
fi
