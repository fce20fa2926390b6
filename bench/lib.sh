# shellcheck shell=bash
# What the bench scenarios (bench/scenarios/*.sh) share; sourced, not run.
#
# A scenario measures one group of figures. Each figure goes as one JSON line
# to $RESULTS ({"figure", "value", "unit", "target", "note", "scenario"}, the
# target from bench/targets.tsv) and as a readable line to stdout;
# bench/summary.py then prints every figure beside its target. tools/bench.sh
# builds, runs the scenarios and the summary; a scenario also runs alone on a
# build made before, e.g. `SIGNALS=2 bench/scenarios/signals.sh`.
#
# Every program, helper and X server a scenario starts is ended when it exits,
# however it exits. A figure that comes out empty, not a number, or zero where
# only a fault gives zero, ends the scenario with status 1 and a line that
# names it: a figure measured as nothing must not pass for a good one.
#
# Environment: BENCH_BUILD (the build directory, default build-perf),
# BENCH_RESULTS (default $BENCH_BUILD/bench.jsonl, appended to),
# BENCH_BASELINE (the commit to compare with, default 53ab66d, the last one
# before root and borrowed windows kept their frames), and the knobs below.

set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
. tools/xvfb.sh
. tools/wayland.sh
# Every program measured draws on a server started here: a Wayland display
# of the caller's session would otherwise be chosen over the private Xvfb.
unset WAYLAND_DISPLAY WAYLAND_SOCKET

SCENARIO=$(basename "$0" .sh)
trap 'echo "bench: $SCENARIO: line $LINENO failed: $BASH_COMMAND" >&2' ERR

# The knobs: how long and how often things are measured.
WORKER_SECONDS=${WORKER_SECONDS:-60}     # the real program at 1920 x 1080, per thread
STARTS=${STARTS:-9}                      # start-ups timed
FRAMES=${FRAMES:-200}                    # in-process frames per phase and size
STEPS=${STEPS:-2900}                     # worker steps before the survivors' frames
HOLD_STEPS=${HOLD_STEPS:-3000}           # worker steps timed for their hold on the mutex
REPETITIONS=${REPETITIONS:-5}            # of each Google benchmark (2 at least, for a median)
SECONDS_CPU=${SECONDS_CPU:-30}           # each whole-process run
MEMORY_SECONDS=${MEMORY_SECONDS:-30}     # before the resident set is read
BUILDING_SECONDS=${BUILDING_SECONDS:-140} # the picture builds
COMPLETE_AFTER=${COMPLETE_AFTER:-150}    # the last generation, the 96th, comes about 145 s in
COMPLETE_RUNS=${COMPLETE_RUNS:-3}        # pairs of this build and the baseline
EXPOSES=${EXPOSES:-7}                    # uncoverings timed
SIGNALS=${SIGNALS:-5}                    # runs per state

BUILD=${BENCH_BUILD:-build-perf}
RESULTS=${BENCH_RESULTS:-$BUILD/bench.jsonl}
TARGETS=bench/targets.tsv
[ -d "$BUILD" ] || {
  echo "bench: $SCENARIO: no build in $BUILD; tools/bench.sh makes it" >&2
  exit 1
}
BUILD=$(cd "$BUILD" && pwd) # absolute: LD_PRELOAD and other directories take it
# shellcheck disable=SC2034 # the scenarios that source this file use them
{
  ORBITANE=$BUILD/orbitane
  BENCH_FRAME=$BUILD/bench/frame/bench_frame
  FIRST_SWAP=$BUILD/bench/frame/libfirst_swap.so # times the first frame presented
  FRAME_SHIM=$BUILD/bench/frame/libframe_times.so # logs every frame and upload
  XCLIENT=$BUILD/tests/e2e_xclient                # another client's window, to cover ours or to lend
  MB=1048576
}
TICKS=$(getconf CLK_TCK)

TMP=$(mktemp -d)
declare -A FIGURES=() # this scenario's figures so far, by name
PIDS=() # background processes still running, for stop and the exit

finish() {
  stop "${PIDS[@]}"
  stop_all_xvfb
  rm -rf "$TMP"
}
trap finish EXIT

# fail MESSAGE: ends the scenario with status 1 and a line that says why.
fail() {
  echo "bench: $SCENARIO FAILED: $*" >&2
  exit 1
}

# ---- figures

# target_of NAME: the figure's target in the table, or nothing.
target_of() { awk -F'\t' -v f="$1" '$1 == f { print $2 }' "$TARGETS"; }

# figure [--zero-ok] NAME VALUE UNIT [NOTE]: records one figure. VALUE must be
# a number, and not zero unless --zero-ok says that zero is a real answer
# (no allocation, no shared memory left, a difference).
figure() {
  local zero_ok=
  if [ "$1" = --zero-ok ]; then
    zero_ok=1
    shift
  fi
  local name=$1 value=$2 unit=$3 note=${4:-}
  [[ $value =~ ^-?[0-9]+([.][0-9]+)?$ ]] || fail "$name: nothing measured (got '$value')"
  [ -n "$zero_ok" ] || awk -v v="$value" 'BEGIN { exit v + 0 == 0 }' ||
    fail "$name: measured 0 $unit, which only a fault in the measurement gives"
  jq -nc --arg f "$name" --argjson v "$value" --arg u "$unit" --arg t "$(target_of "$name")" \
    --arg n "$note" --arg s "$SCENARIO" \
    '{figure: $f, value: $v, unit: $u, target: (if $t == "" then null else $t end), note: $n, scenario: $s}' \
    >>"$RESULTS"
  # shellcheck disable=SC2034 # read by the scenarios that source this file
  FIGURES[$name]=$value
  printf '  %-42s %10s %-6s %s\n' "$name" "$value" "$unit" "$note"
}

# ratio A B: A / B to two places; nothing when B is not above zero.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b }'; }

# median FILE: the median of the numbers, one a line (FILE - for stdin);
# nothing when there are none.
median() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# frame_figures PREFIX FILE FROM TO: the median and p99 of the frames (the
# frame shim's log) that ended FROM .. TO s after the first one (TO "end":
# to the last), as the figures PREFIX_median and PREFIX_p99.
frame_figures() {
  local stats med p99 n to=$4
  [ "$to" != end ] || to=1e9
  stats=$(awk -v a="$3" -v b="$to" '$1 >= a && $1 < b + 0 { print $2 }' "$2" | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR) { k = int(NR * 0.99) + 1; if (k > NR) k = NR
                    printf "%.1f %.1f %d\n", v[int(NR / 2) + 1], v[k], NR } }')
  local when="$3-$4 s"
  [ "$4" != end ] || when="$3 s to the end"
  [ -n "$stats" ] || fail "$1: no frames presented, $when"
  read -r med p99 n <<<"$stats"
  figure "${1}_median" "$med" ms "$n frames, $when"
  figure "${1}_p99" "$p99" ms "$n frames, $when"
}

# ---- processes

# launch VAR COMMAND...: COMMAND in the background, its output dropped; its
# pid in VAR, and ended at the exit if still running. Run with `env` for
# variables of its own: env execs, so the pid stays the program's.
launch() {
  local var=$1
  shift
  "$@" >/dev/null 2>&1 &
  PIDS+=("$!")
  printf -v "$var" %s "$!"
}

# stop PID...: ends processes started here (SIGTERM), waits for them and
# forgets them. Only those still running as this shell's jobs are signalled:
# bash reaps a job that ended by itself, and its pid may belong to another
# process by now.
stop() {
  local p keep=() running
  running=" $(jobs -pr | tr '\n' ' ') "
  for p in "$@"; do
    if [[ $running == *" $p "* ]]; then kill "$p" 2>/dev/null || true; fi
  done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do [[ " $* " == *" $p "* ]] || keep+=("$p"); done
  PIDS=("${keep[@]}")
}

# ---- X servers and windows

# main_server: a private Xvfb larger than the largest window measured, so that
# no window is clipped; says what renders and how loaded the machine is.
main_server() {
  start_xvfb 1920x1200x24
  echo "== $SCENARIO: Xvfb on $DISPLAY; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  glxinfo -B 2>/dev/null | grep -E "OpenGL renderer" || fail "no GLX renderer on $DISPLAY"
}

# pair_servers SIZE: two servers, each with one screen of SIZE, for two
# programs side by side; their pids in PAIR_PIDS, displays in PAIR_DISPLAYS.
# DISPLAY stays as it was.
pair_servers() {
  local _ display=${DISPLAY:-}
  PAIR_PIDS=()
  PAIR_DISPLAYS=()
  for _ in 1 2; do
    start_xvfb "$1x24"
    PAIR_PIDS+=("$XVFB_PID")
    PAIR_DISPLAYS+=("$DISPLAY")
  done
  export DISPLAY=$display
}
stop_pair_servers() {
  stop_xvfb "${PAIR_PIDS[0]}"
  stop_xvfb "${PAIR_PIDS[1]}"
}

# turn_of_second: sleeps until just past the turn of a second. The scene is
# seeded from the time in seconds, so two programs started right after it
# draw the same snakes and roses. How many snakes survive changes one run's
# figures by more than the differences measured, so two ways of drawing, or
# two builds, are compared only side by side on the same scene.
turn_of_second() { sleep "$(awk -v t="$EPOCHREALTIME" 'BEGIN { printf "%.3f", 1.05 - (t - int(t)) }')"; }

# window_of PID: the program's own window, by its _NET_WM_PID, or, for builds
# that do not set it, by its WM_CLASS instance (one program at a time runs
# on a server here); nothing after 10 s without one.
window_of() {
  local w='' _
  for _ in $(seq 100); do
    w=$({ xdotool search --pid "$1" || xdotool search --classname '^orbitane$'; } 2>/dev/null | head -1) || true
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

# borrowed_window WxH PIDVAR [IDVAR]: another client's window of that size at
# 0,0, as a saver daemon makes one; the client's pid in PIDVAR, the window's
# id in IDVAR. The client waits for ever: stop it.
borrowed_window() {
  local out _
  out=$(mktemp -p "$TMP")
  "$XCLIENT" window "$1" >"$out" 2>/dev/null & # as launch does, but its output is the id
  PIDS+=("$!")
  printf -v "$2" %s "$!"
  for _ in $(seq 100); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  [ -s "$out" ] || fail "another client's $1 window did not appear on $DISPLAY"
  [ -z "${3:-}" ] || printf -v "$3" %s "$(head -1 "$out")"
}

# ---- Wayland: headless sway

# start_sway WxH...: a headless sway (start_headless_sway, tools/wayland.sh)
# whose outputs have these sizes, left to right (HEADLESS-1, HEADLESS-2,
# ...); returns once its IPC lists every output. Sets SWAY_PID, and
# SWAY_ENV to what a client needs, for `env -u DISPLAY "${SWAY_ENV[@]}" ...`.
# Stopped at the exit like the programs, or earlier with stop.
start_sway() {
  local size x=0 n=0 up=0
  [ "$(id -u)" = 0 ] || fail "headless sway is run as nobody, which takes root"
  chmod 711 "$TMP" # nobody must reach its directory inside
  for size in "$@"; do
    n=$((n + 1))
    echo "output HEADLESS-$n resolution $size position $x 0"
    x=$((x + ${size%x*}))
  done | start_headless_sway "$(mktemp -d -p "$TMP" sway.XXXXXX)" $# || up=1
  PIDS+=("$SWAY_PID")
  [ "$up" = 0 ] || fail "headless sway with outputs $* did not start"
}

# sway_window PID: sway's id of the window of the program PID on the sway of
# SWAY_ENV; nothing after 10 s without one.
sway_window() {
  local id='' _
  for _ in $(seq 100); do
    id=$(bounded env "${SWAY_ENV[@]}" swaymsg -t get_tree 2>/dev/null |
      jq --argjson p "$1" 'first(.. | objects | select(.pid? == $p) | .id) // empty') || true
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# ---- CPU time

# still_running PID...: fails the scenario when one of them has ended: a
# program that gave up at the start would be measured as an idle one.
still_running() {
  local p state
  for p in "$@"; do
    state=$(sed 's/.*) //' /proc/"$p"/stat 2>/dev/null | cut -d' ' -f1) || true
    [[ -n $state && $state != Z ]] || fail "process $p ended before it was measured"
  done
}

# ticks STAT_FILE: user + system time in clock ticks (fields 14 and 15 of
# /proc/.../stat, counted after the command name, which may hold spaces); a
# process's counts all its threads, ended ones too.
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }

# cpu_sample PID...: the time, then each process's CPU ticks so far.
cpu_sample() {
  local p out=$EPOCHREALTIME
  for p in "$@"; do out="$out $(ticks /proc/"$p"/stat)"; done
  echo "$out"
}

# cpu_shares BEFORE AFTER: each process's share of one core in between, in
# per cent, from two cpu_sample lines.
cpu_shares() {
  awk -v a="$1" -v b="$2" -v hz="$TICKS" 'BEGIN {
    n = split(a, x); split(b, y)
    for (i = 2; i <= n; i++) printf "%s%.2f", (i > 2 ? " " : ""), (y[i] - x[i]) / hz / (y[1] - x[1]) * 100
    print ""
  }'
}

# thread_ticks PID: one line per thread: id, name, CPU ticks.
thread_ticks() {
  local t
  for t in /proc/"$1"/task/*; do echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(ticks "$t/stat")"; done 2>/dev/null || true
}

# thread_shares SECONDS BEFORE AFTER: "name share, ..." of the threads from
# two thread_ticks files, those of 0.05 % of one core or more.
thread_shares() {
  awk -v secs="$1" -v hz="$TICKS" 'NR == FNR { start[$1] = $3; next }
    { share[$2] += ($3 - (($1 in start) ? start[$1] : 0)) / hz / secs * 100 }
    END { for (n in share) if (share[n] >= 0.05) printf "%s %.1f, ", n, share[n] }' "$2" "$3" | sed 's/, $//'
}

# ---- the programs measured

# scene_fact KEY: one fact about the scene in a 1920 x 1080 window, as
# bench_frame --scene reads it from a live scene (grid_bytes, picture_bytes,
# texture_bytes, copy_bytes, cycle_steps); needs a display with GLX.
scene_fact() {
  [ -s "$TMP/scene.json" ] || "$BENCH_FRAME" --scene --sizes 1920x1080 >"$TMP/scene.json"
  jq -er ".$1" "$TMP/scene.json"
}

# baseline_program: the baseline (BENCH_BASELINE) built from `git archive`
# with the same cmake flags, once per commit, in $BUILD/baseline-SHA; sets
# BASELINE (its short hash) and BASE_ORBITANE.
baseline_program() {
  local dir
  BASELINE=$(git rev-parse --short "${BENCH_BASELINE:-53ab66d}^{commit}")
  dir=$BUILD/baseline-$BASELINE
  BASE_ORBITANE=$dir/build/orbitane
  [ -x "$BASE_ORBITANE" ] && return 0
  echo "== building the baseline $BASELINE ($(git log -1 --format=%s "$BASELINE" | cut -c1-70)...)"
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git archive "$BASELINE" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir/build" -j2 --target orbitane >/dev/null
}
