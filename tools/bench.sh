#!/usr/bin/env bash
# Performance figures in one run, on a private Xvfb (Mesa's llvmpipe renders):
#   - the Google benchmarks of the grid and the picture (bench/);
#   - whole frames, the scene's construction and the worker's hold on the
#     mutex, in-process (bench/frame/bench_frame);
#   - the real program: start-up from exec to the first presented frame (a
#     preload shim timestamps the first swap), the worker thread's share of
#     one core over a minute, every frame's draw callback (another shim) and
#     the peak resident set at 1920 x 1080; the frames of its first seconds
#     at 400 x 300 and 800 x 600;
#   - the whole process, this build and a baseline built from an earlier
#     commit, at 800 x 600 and 1920 x 1080, visible, unmapped and covered by
#     another window: CPU share of all threads, frames presented per worker
#     step and seconds per generation (the frame shim also logs the texture
#     uploads, one per generation of the picture, and 30 worker steps make a
#     generation);
#   - the resident set at 1920 x 1080 by owner, beside a GL program that only
#     clears and swaps, and after a window grown to 16384 x 16384 shrinks to
#     640 x 480 (and whether it still draws then);
#   - the whole process and its X server in each way of drawing: its own
#     window, -root and a borrowed window, at 1920 x 1080 and 3840 x 2160,
#     each on a screen of that size; -root on two monitors side by side
#     against one (Xephyr nested in Xvfb, tools/xvfb.sh);
#   - the whole process and the X server at 1920 x 1080 while the picture
#     builds (its first BUILDING_SECONDS) and once it is complete (from
#     COMPLETE_AFTER seconds on), this build against the baseline, side by
#     side on the same scene, COMPLETE_RUNS times;
#   - the time from an Expose to the repaint on screen, with -delay 5000000;
#   - the time from SIGTERM to the end of the process in the states the
#     end-to-end tests send it in (which only check that it is far below
#     the seconds a fault would take).
# Other processes on the machine show up in every figure: run it on an idle one.
#
# Usage: tools/bench.sh [--baseline REF] [BUILD_DIR]
#   BUILD_DIR: default build-perf (RelWithDebInfo).
#   REF: the commit to compare with (default 53ab66d, the last one before
#   root and borrowed windows kept their frames); it is built from
#   `git archive` in a temporary directory outside the tree, same cmake flags.
# Environment: WORKER_SECONDS (60), STARTS (9), FRAMES (200), STEPS (2900),
# SECONDS_CPU (30: each whole-process run), MEMORY_SECONDS (30: before the
# resident set is read), BUILDING_SECONDS (140), COMPLETE_AFTER (150: the
# last generation, the 96th, comes about 145 s after the start),
# COMPLETE_RUNS (3: pairs of this build and the baseline), EXPOSES (7),
# SIGNALS (5: runs per state).
set -euo pipefail
cd "$(dirname "$0")/.."
BASELINE=53ab66d
while [ $# -gt 0 ]; do
  case $1 in
  --baseline) BASELINE=${2:?--baseline needs a commit}; shift 2 ;;
  --baseline=*) BASELINE=${1#--baseline=}; shift ;;
  *) break ;;
  esac
done
BASELINE=$(git rev-parse --short "$BASELINE^{commit}")
SECONDS_CPU=${SECONDS_CPU:-30}
BUILDING_SECONDS=${BUILDING_SECONDS:-140}
COMPLETE_AFTER=${COMPLETE_AFTER:-150}
COMPLETE_RUNS=${COMPLETE_RUNS:-3}
EXPOSES=${EXPOSES:-7}
SIGNALS=${SIGNALS:-5}
MEMORY_SECONDS=${MEMORY_SECONDS:-30}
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
HELPER_PIDS=()
cleanup() {
  [ -n "$ORB_PID" ] && kill "$ORB_PID" 2>/dev/null || true
  local p
  for p in "${HELPER_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_all_xvfb
  rm -rf "$TMP"
}
trap cleanup EXIT

# A screen larger than the largest window measured, so no window is clipped.
start_xvfb 1920x1200x24
MAIN_DISPLAY=$DISPLAY
MAIN_XVFB_PID=$XVFB_PID
echo "== Xvfb on $DISPLAY; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
glxinfo -B 2>/dev/null | grep -E "OpenGL renderer" || true

echo "== building the baseline $BASELINE ($(git log -1 --format=%s "$BASELINE" | cut -c1-70)...)"
mkdir -p "$TMP/base/src"
git archive "$BASELINE" | tar -x -C "$TMP/base/src"
cmake -S "$TMP/base/src" -B "$TMP/base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$TMP/base/build" -j2 --target orbitane >/dev/null
BASE_ORBITANE=$TMP/base/build/orbitane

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

# Small windows' first seconds, a settings preview's size among them: while
# every snake has its full trail the driver's record of a frame is largest,
# and a heap that is handed back after each frame makes every frame fault
# it in again.
echo
echo "== frames of the real program in small windows, 1-8 s (median / p99)"
for size in 400x300 800x600; do
  ORBITANE_FRAME_TIMES_FILE=$TMP/small.$size LD_PRELOAD=$FRAME_SHIM \
    "$ORBITANE" -geometry "$size+0+0" >/dev/null 2>&1 &
  ORB_PID=$!
  sleep 9
  kill "$ORB_PID"
  wait "$ORB_PID" 2>/dev/null || true
  ORB_PID=
  echo "$size: $(frame_stats "$TMP/small.$size" 1 8)"
done

# ---- the whole process, this build against the baseline

cc -O1 -o "$TMP/xclient" tests/e2e/xclient.c -lX11 # another client's window, to cover ours
TICKS=$(getconf CLK_TCK)
# User + system time of a process or thread in clock ticks (fields 14 and 15
# of stat, counted after the command name, which may hold spaces); a process's
# counts all its threads, ended ones too.
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }
lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# thread_ticks: one line per thread of the running program: id, name, CPU ticks.
thread_ticks() {
  local t
  for t in /proc/"$ORB_PID"/task/*; do echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(ticks "$t/stat")"; done 2>/dev/null || true
}
# The program's own window: by its _NET_WM_PID, or, for builds that do not
# set it, by its WM_CLASS instance (one program at a time runs here).
window_of() {
  local w= i
  for i in $(seq 100); do
    w=$({ xdotool search --pid "$1" || xdotool search --classname '^orbitane$'; } 2>/dev/null | head -1) || true
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

# process_run TAG BINARY SIZE MODE: the program at SIZE for SECONDS_CPU
# seconds, MODE visible, unmapped (xdotool windowunmap) or covered (another
# client's window of the same size on top). Writes "CPU% FRAMES UPLOADS
# SECONDS_PER_GENERATION FRAMES_PER_STEP" to $TMP/run.TAG and the threads'
# shares to $TMP/threads.TAG.
process_run() {
  local tag=$1 bin=$2 size=$3 mode=$4 cover= w t
  ORBITANE_FRAME_TIMES_FILE=$TMP/frames.$tag ORBITANE_UPLOADS_FILE=$TMP/uploads.$tag \
    LD_PRELOAD=$FRAME_SHIM "$bin" -geometry "$size+0+0" >/dev/null 2>&1 &
  ORB_PID=$!
  w=$(window_of "$ORB_PID")
  sleep 2 # past start-up: the scene is built and drawn
  case $mode in
  unmapped) xdotool windowunmap "$w" ;;
  covered)
    "$TMP/xclient" window "$size" >/dev/null &
    cover=$!
    ;;
  esac
  sleep 1
  local t0=$EPOCHREALTIME c0 f0 u0
  c0=$(ticks /proc/"$ORB_PID"/stat)
  f0=$(lines "$TMP/frames.$tag")
  u0=$(lines "$TMP/uploads.$tag")
  thread_ticks >"$TMP/threads0.$tag"
  sleep "$SECONDS_CPU"
  local t1=$EPOCHREALTIME c1 f1 u1
  c1=$(ticks /proc/"$ORB_PID"/stat)
  f1=$(lines "$TMP/frames.$tag")
  u1=$(lines "$TMP/uploads.$tag")
  thread_ticks >"$TMP/threads1.$tag"
  kill "$ORB_PID"
  wait "$ORB_PID" 2>/dev/null || true
  ORB_PID=
  if [ -n "$cover" ]; then
    kill "$cover"
    wait "$cover" 2>/dev/null || true
  fi
  local secs
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  awk -v secs="$secs" -v hz="$TICKS" 'NR == FNR { start[$1] = $3; next }
    { share[$2] += ($3 - (($1 in start) ? start[$1] : 0)) / hz / secs * 100 }
    END { for (n in share) if (share[n] >= 0.05) printf "%s %.1f, ", n, share[n] }' \
    "$TMP/threads0.$tag" "$TMP/threads1.$tag" | sed 's/, $//' >"$TMP/threads.$tag"
  # Uploads in the window mark generations; frames between the first and the
  # last of them, over 30 steps per generation, are frames per worker step.
  local per_generation="- -"
  if [ $((u1 - u0)) -ge 2 ]; then
    local first last
    first=$(sed -n "$((u0 + 1))p" "$TMP/uploads.$tag" | cut -d' ' -f1)
    last=$(sed -n "${u1}p" "$TMP/uploads.$tag" | cut -d' ' -f1)
    per_generation=$(awk -v a="$first" -v b="$last" -v n="$((u1 - u0 - 1))" '$1 > a && $1 <= b { f++ }
      END { printf "%.2f %.2f", (b - a) / n, f / (30 * n) }' "$TMP/frames.$tag")
  fi
  awk -v secs="$secs" -v hz="$TICKS" -v c="$((c1 - c0))" -v rest="$((f1 - f0)) $((u1 - u0)) $per_generation" \
    'BEGIN { printf "%.2f %s\n", c / hz / secs * 100, rest }' >"$TMP/run.$tag"
  set -- $(cat "$TMP/run.$tag")
  printf '%-4s %-9s %-8s CPU %6s %% of one core, %5s frames, %3s uploads, %4s s per generation, %4s frames per step  [%s]\n' \
    "${tag%%.*}" "$size" "$mode" "$1" "$2" "$3" "$4" "$5" "$(cat "$TMP/threads.$tag")"
}

echo
echo "== the whole process for ${SECONDS_CPU} s at the default delay: this build (now) and $BASELINE (base)"
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) at the start)"
for size in 800x600 1920x1080; do
  for mode in visible unmapped covered; do
    process_run "now.$size.$mode" "$ORBITANE" "$size" "$mode"
    process_run "base.$size.$mode" "$BASE_ORBITANE" "$size" "$mode"
  done
done
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
# field TAG N: the Nth figure of a run
field() { cut -d' ' -f"$2" "$TMP/run.$1"; }

# ---- the resident set by owner at 1920 x 1080

# The grid's samples live in the heap, one row of 510 at a time (680 rows).
printf '#include "orbitane_math.h"\n#include <cstdio>\nint main() { printf("%%zu\\n", sizeof(brotpt)); }\n' |
  c++ -std=c++17 -I hacks/glx -x c++ - -o "$TMP/brotpt_size"
GRID_BYTES=$(($("$TMP/brotpt_size") * 680 * 510))
cat >"$TMP/account.py" <<'PY'
# account.py snapshot PID MALLOC_INFO_XML DEPTH GRID PICTURES TEXTURE COPY OUT.json
# account.py table NAME=FILE.json...
# The resident set by owner, from /proc/PID/smaps and malloc_info's XML. The
# owners given in bytes are known from their sizes, since each is written
# whole: the depth buffer, the grid (rows of 30 KB: in the main heap), the
# picture buffers, the texture and the copy of the picture layer (a
# texture of the window's size), each large enough to be mapped on its
# own, as the depth buffer is; the kernel merges neighbouring mappings, so
# they are not told apart by region. Other anonymous memory is what is left.
import json, re, sys

MB = 1 << 20

def snapshot(pid, xml, depth, grid, pictures, texture, copy):
    regions, cur = [], None
    for line in open(f"/proc/{pid}/smaps"):
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$", line)
        if m:
            cur = dict(lo=int(m[1], 16), hi=int(m[2], 16), perm=m[3], name=m[4].strip(), rss=0)
            regions.append(cur)
        elif line.startswith("Rss:"):
            cur["rss"] = int(line.split()[1]) * 1024
    info = open(xml).read() if xml != "-" else ""
    arenas = {}
    for nr, body in re.findall(r'<heap nr="(\d+)">(.*?)</heap>', info, re.S):
        free = sum(int(s) for s in re.findall(r'<total type="\w+" count="\d+" size="(\d+)"/>', body))
        arenas[int(nr)] = free
    out = {}
    def add(key, value):
        out[key] = out.get(key, 0) + value
    anonymous = 0
    for i, r in enumerate(regions):
        prev = regions[i - 1] if i else None
        size, name, rss = r["hi"] - r["lo"], r["name"], r["rss"]
        if name.startswith("/SYSV"):
            add("XShm image of the back buffer (SysV shm)", rss)
        elif name == "[heap]":
            heap_free = min(arenas.get(0, 0), rss)
            in_grid = min(grid, rss - heap_free)
            add("heap: the grid", in_grid)
            add("heap: free, kept by malloc", heap_free)
            add("heap: the rest in use (driver, LLVM, Xlib)", rss - heap_free - in_grid)
        elif name == "[stack]":
            add("stacks", rss)
        elif name.startswith("/") and "libLLVM" in name:
            add("files: libLLVM", rss)
        elif name.startswith("/") and "_dri.so" in name:
            add("files: Mesa's driver", rss)
        elif name.startswith("/"):
            add("files: other libraries, the program", rss)
        elif name.startswith("["):
            add("other", rss)
        elif r["lo"] % (64 * MB) == 0 and size <= 64 * MB:
            add("thread arenas (64 MB-aligned heaps)", rss)
        elif prev and prev["perm"] == "---p" and prev["hi"] == r["lo"] and size >= 64 << 10:
            add("stacks", rss)
        else:
            anonymous += rss
    left = anonymous
    for key, size in (("depth buffer", depth), ("picture buffers", pictures), ("texture", texture),
                      ("copy of the picture layer", copy)):
        add(key, min(size, left))
        left -= out[key]
    add("other anonymous memory", left)
    out["total"] = sum(r["rss"] for r in regions)
    out["total without files"] = out["total"] - sum(v for k, v in out.items() if k.startswith("files:"))
    out["scene"] = grid + pictures + texture + copy
    out["scene without the copy"] = grid + pictures + texture
    return out

def table(named):
    rows = [json.load(open(f)) for _, f in named]
    keys = [k for k in sorted({k for r in rows for k in r}, key=lambda k: -max(r.get(k, 0) for r in rows))
            if k not in ("total", "total without files", "scene", "scene without the copy")]
    print(f"{'owner (MB)':44s}" + "".join(f"{n:>12s}" for n, _ in named))
    for k in keys + ["total", "total without files"]:
        print(f"{k:44s}" + "".join(f"{r.get(k, 0) / MB:12.1f}" for r in rows))

if sys.argv[1] == "snapshot":
    pid, xml, out = sys.argv[2], sys.argv[3], sys.argv[9]
    json.dump(snapshot(pid, xml, *map(int, sys.argv[4:9])), open(out, "w"))
else:
    table([a.split("=", 1) for a in sys.argv[2:]])
PY

# memory_snapshot NAME "GRID PICTURES TEXTURE COPY" COMMAND...: the resident
# set of COMMAND, a 1920x1080 window, after MEMORY_SECONDS, by owner (the
# four in bytes), into $TMP/mem.NAME.json; malloc_info comes from the frame
# shim at the first swap after SIGUSR2.
memory_snapshot() {
  local name=$1 scene=$2 i
  shift 2
  rm -f "$TMP/malloc.$name.xml"
  ORBITANE_MALLOC_INFO_FILE=$TMP/malloc.$name.xml LD_PRELOAD=$FRAME_SHIM "$@" >/dev/null 2>&1 &
  ORB_PID=$!
  sleep "$MEMORY_SECONDS"
  kill -USR2 "$ORB_PID"
  for i in $(seq 50); do
    [ -s "$TMP/malloc.$name.xml" ] && break
    sleep 0.1
  done
  python3 "$TMP/account.py" snapshot "$ORB_PID" "$TMP/malloc.$name.xml" $((1920 * 1080 * 4)) $scene \
    "$TMP/mem.$name.json"
  kill "$ORB_PID"
  wait "$ORB_PID" 2>/dev/null || true
  ORB_PID=
}
echo
echo "== the resident set at 1920x1080 after ${MEMORY_SECONDS} s, by owner (MB = 2^20 bytes)"
# The scene: the grid, two pictures of 680 x 510, the texture of 1024 x 512
# and, in builds that keep one, the copy of the picture layer at the window's
# size.
scene_bytes() {
  local copy=0
  grep -qE "glRenderbufferStorage|glFramebufferTexture2D" "$1/hacks/glx/orbitane.cpp" && copy=$((1920 * 1080 * 4))
  echo "$GRID_BYTES $((2 * 680 * 510 * 4)) $((1024 * 512 * 4)) $copy"
}
memory_snapshot now "$(scene_bytes .)" "$ORBITANE" -geometry 1920x1080+0+0
memory_snapshot base "$(scene_bytes "$TMP/base/src")" "$BASE_ORBITANE" -geometry 1920x1080+0+0
memory_snapshot floor "0 0 0 0" "$BUILD/bench/frame/bench_frame" --floor $((MEMORY_SECONDS + 10)) --sizes 1920x1080
python3 "$TMP/account.py" table now="$TMP/mem.now.json" base="$TMP/mem.base.json" floor="$TMP/mem.floor.json"
mem() { python3 -c "import json; print('%.1f' % (json.load(open('$TMP/mem.$1.json'))['$2'] / 1048576))"; }
SCENE_MB=$(mem now scene)
SCENE_NO_COPY_MB=$(mem now "scene without the copy")
echo "the scene's own data: the grid, two pictures, the texture and the copy ($(scene_bytes .) bytes):" \
  "$SCENE_MB MB, $SCENE_NO_COPY_MB MB without the copy"

# ---- a window grown to 16384 x 16384, then shrunk to 640 x 480

# resize_and_wait_frames WINDOW WIDTH HEIGHT FRAMES SECONDS FILE: resizes
# WINDOW, then waits until FILE (the frame shim's log) has FRAMES more lines,
# or SECONDS have passed.
resize_and_wait_frames() {
  local n i
  n=$(lines "$6")
  xdotool windowsize "$1" "$2" "$3"
  for i in $(seq $(($5 * 5))); do
    [ "$(lines "$6")" -ge $((n + $4)) ] && break
    sleep 0.2
  done
}

# grow_shrink TAG BINARY: "RSS SHM_RSS LIT MOVING" after the shrink into
# $TMP/grow.TAG (MB; LIT: share of the window drawn over, MOVING: yes/no).
grow_shrink() {
  local tag=$1 bin=$2 w lit moving=no
  ORBITANE_FRAME_TIMES_FILE=$TMP/gframes.$tag LD_PRELOAD=$FRAME_SHIM \
    "$bin" -geometry 640x480+0+0 >/dev/null 2>&1 &
  ORB_PID=$!
  w=$(window_of "$ORB_PID")
  sleep 2
  # three frames after the resize, so two whole ones at that size (seconds each)
  resize_and_wait_frames "$w" 16384 16384 3 120 "$TMP/gframes.$tag"
  local grown
  grown=$(awk '/^Rss:/ { print int($2 / 1024) }' /proc/"$ORB_PID"/smaps_rollup)
  resize_and_wait_frames "$w" 640 480 20 60 "$TMP/gframes.$tag"
  sleep 2
  local rss shm
  rss=$(awk '/^Rss:/ { print int($2 / 1024) }' /proc/"$ORB_PID"/smaps_rollup)
  shm=$(awk '/^[0-9a-f]+-/ { s = /SYSV/ } s && /^Rss:/ { t += $2 } END { print int(t / 1024) }' /proc/"$ORB_PID"/smaps)
  # Still drawn over at the small size (not the black background) and moving.
  lit=$(xwd -silent -id "$w" | xwdtopnm 2>/dev/null | ppmtopgm | pamthreshold -simple -threshold 0.04 2>/dev/null |
    pamsumm -mean -brief) || true
  lit=${lit:-0}
  xwd -silent -id "$w" >"$TMP/a.xwd"
  sleep 1
  xwd -silent -id "$w" >"$TMP/b.xwd"
  cmp -s "$TMP/a.xwd" "$TMP/b.xwd" || moving=yes
  kill "$ORB_PID"
  wait "$ORB_PID" 2>/dev/null || true
  ORB_PID=
  echo "$grown $rss $shm $lit $moving" >"$TMP/grow.$tag"
  printf '%-4s grown: %5s MB resident; shrunk: %4s MB resident, %4s MB of it SysV shm; drawn over %.2f of the window, moving: %s\n' \
    "$tag" "$grown" "$rss" "$shm" "$lit" "$moving"
}
echo
echo "== a 640x480 window grown to 16384x16384 (two frames there), then shrunk back (20 frames, 2 s)"
grow_shrink now "$ORBITANE"
grow_shrink base "$BASE_ORBITANE"

# ---- each way of drawing, and its X server

# pct T0 T1 TICKS: TICKS of CPU time between the wall-clock times T0 and T1
# as a share of one core, in per cent.
pct() { awk -v a="$1" -v b="$2" -v c="$3" -v hz="$TICKS" 'BEGIN { printf "%.2f", c / hz / (b - a) * 100 }'; }

# cpu_window SECONDS: "PROCESS% SERVER%" of the running program ($ORB_PID)
# and its X server ($SERVER_PID) over the next SECONDS.
cpu_window() {
  local t0=$EPOCHREALTIME p0 s0 t1 p1 s1
  p0=$(ticks /proc/"$ORB_PID"/stat)
  s0=$(ticks /proc/"$SERVER_PID"/stat)
  sleep "$1"
  p1=$(ticks /proc/"$ORB_PID"/stat)
  s1=$(ticks /proc/"$SERVER_PID"/stat)
  t1=$EPOCHREALTIME
  echo "$(pct "$t0" "$t1" $((p1 - p0))) $(pct "$t0" "$t1" $((s1 - s0)))"
}

# stop_program: ends the program measured and the helpers started for it.
stop_program() {
  local p
  kill "$ORB_PID" 2>/dev/null || true
  wait "$ORB_PID" 2>/dev/null || true
  ORB_PID=
  for p in "${HELPER_PIDS[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  HELPER_PIDS=()
}

# borrowed_window WxH: another client's window of that size at 0,0, as a
# saver daemon makes one; its id in BORROWED. Not called in a subshell: the
# client waits for ever, and stop_program ends it.
borrowed_window() {
  local out i
  out=$(mktemp -p "$TMP")
  "$TMP/xclient" window "$1" >"$out" 2>/dev/null &
  HELPER_PIDS+=($!)
  for i in $(seq 100); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  BORROWED=$(head -1 "$out")
}

# root_run TAG: the program on the root window for SECONDS_CPU seconds on
# the server $SERVER_PID; "PROCESS% SERVER%" into $TMP/mode.TAG.
root_run() {
  local tag=$1
  "$ORBITANE" -root >/dev/null 2>&1 &
  ORB_PID=$!
  sleep 3 # past start-up
  cpu_window "$SECONDS_CPU" >"$TMP/mode.$tag"
  stop_program
  printf '%-22s process %6s %%, X server %6s %% of one core\n' "$tag" $(cat "$TMP/mode.$tag")
}

# pair_servers SIZE: two servers, each with one screen of SIZE; their pids
# in PAIR_PIDS, their displays in PAIR_DISPLAYS.
pair_servers() {
  local i
  PAIR_PIDS=()
  PAIR_DISPLAYS=()
  for i in 1 2; do
    start_xvfb "$1x24"
    PAIR_PIDS+=("$XVFB_PID")
    PAIR_DISPLAYS+=("$DISPLAY")
  done
  export DISPLAY=$MAIN_DISPLAY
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
# pair_ticks PID...: the time, then each process's CPU ticks so far.
pair_ticks() {
  local p out=$EPOCHREALTIME
  for p in "$@"; do out="$out $(ticks /proc/"$p"/stat)"; done
  echo "$out"
}
# pair_pct "BEFORE" "AFTER": each process's share of one core in between.
pair_pct() {
  awk -v a="$1" -v b="$2" -v hz="$TICKS" 'BEGIN {
    n = split(a, x); split(b, y)
    for (i = 2; i <= n; i++) printf "%s%.2f", (i > 2 ? " " : ""), (y[i] - x[i]) / hz / (y[1] - x[1]) * 100
  }'
}

# mode_pair SIZE MODE: the program on the root window (-root) or in another
# client's window of SIZE (borrowed), beside the program in its own window of
# SIZE, on the same scene, each on a server whose screen is SIZE, for
# SECONDS_CPU; "OWN% OWN_SERVER% MODE% MODE_SERVER%" into $TMP/mode.SIZE.MODE.
mode_pair() {
  local size=$1 mode=$2 args own_pid t0 t1
  pair_servers "$size"
  case $mode in
  root) args=(-root) ;;
  borrowed)
    DISPLAY=${PAIR_DISPLAYS[1]} borrowed_window "$size"
    args=(-window-id "$BORROWED")
    ;;
  esac
  turn_of_second
  DISPLAY=${PAIR_DISPLAYS[0]} "$ORBITANE" -geometry "$size+0+0" >/dev/null 2>&1 &
  own_pid=$!
  HELPER_PIDS+=("$own_pid")
  DISPLAY=${PAIR_DISPLAYS[1]} "$ORBITANE" "${args[@]}" >/dev/null 2>&1 &
  ORB_PID=$!
  sleep 3 # past start-up
  t0=$(pair_ticks "$own_pid" "${PAIR_PIDS[0]}" "$ORB_PID" "${PAIR_PIDS[1]}")
  sleep "$SECONDS_CPU"
  t1=$(pair_ticks "$own_pid" "${PAIR_PIDS[0]}" "$ORB_PID" "${PAIR_PIDS[1]}")
  stop_program
  stop_pair_servers
  pair_pct "$t0" "$t1" >"$TMP/mode.$size.$mode"
  set -- $(cat "$TMP/mode.$size.$mode")
  printf '%-9s %-8s process %6s %%, X server %6s %%; beside its own window: %6s %%, X server %6s %%\n' \
    "$size" "$mode" "$3" "$4" "$1" "$2"
}

echo
echo "== the whole process and its X server for ${SECONDS_CPU} s, each way of drawing beside an own"
echo "   window on the same scene, on screens of that size"
for size in 1920x1080 3840x2160; do
  for mode in root borrowed; do mode_pair "$size" "$mode"; done
done

echo
echo "== -root on two 1920x1080 monitors side by side (3840x1080) and on one, for ${SECONDS_CPU} s"
echo "   (Xephyr with +xinerama, nested in Xvfb: the X server figure is Xephyr's alone)"
for heads in "1920x1080 1920x1080" "1920x1080"; do
  set -- $heads
  start_xephyr_heads "$@"
  SERVER_PID=$XVFB_PID
  glxinfo -B 2>/dev/null | grep -q "OpenGL renderer" || echo "   (no GLX on the nested server: the figures below mean nothing)"
  root_run "monitors$#"
  stop_xvfb "$SERVER_PID"
  stop_xvfb "${XVFB_PIDS[-2]}"
done
export DISPLAY=$MAIN_DISPLAY

# complete_pair: this build and the baseline side by side on the same scene,
# each in a 1920 x 1080 window on a server of its own. Appends "NOW_PROCESS%
# NOW_SERVER% BASE_PROCESS% BASE_SERVER%" over the first BUILDING_SECONDS (the picture
# builds), then the same over SECONDS_CPU from COMPLETE_AFTER on (it is
# complete), as one line to $TMP/complete.
complete_pair() {
  local now_pid base_pid t0 rest b0 b1 c0 c1
  pair_servers 1920x1200
  turn_of_second
  t0=${EPOCHREALTIME%[.,]*}
  DISPLAY=${PAIR_DISPLAYS[0]} "$ORBITANE" -geometry 1920x1080+0+0 >/dev/null 2>&1 &
  now_pid=$!
  DISPLAY=${PAIR_DISPLAYS[1]} "$BASE_ORBITANE" -geometry 1920x1080+0+0 >/dev/null 2>&1 &
  base_pid=$!
  ORB_PID=$now_pid
  HELPER_PIDS+=("$base_pid")
  set -- "$now_pid" "${PAIR_PIDS[0]}" "$base_pid" "${PAIR_PIDS[1]}"
  sleep 2 # past start-up
  b0=$(pair_ticks "$@")
  sleep $((BUILDING_SECONDS - 2))
  b1=$(pair_ticks "$@")
  rest=$((t0 + COMPLETE_AFTER - ${EPOCHREALTIME%[.,]*}))
  [ "$rest" -le 0 ] || sleep "$rest"
  c0=$(pair_ticks "$@")
  sleep "$SECONDS_CPU"
  c1=$(pair_ticks "$@")
  stop_program
  stop_pair_servers
  echo "$(pair_pct "$b0" "$b1") $(pair_pct "$c0" "$c1")" >>"$TMP/complete"
  set -- $(tail -1 "$TMP/complete")
  printf 'building (0-%s s): %6s %% + X %5s %% against %6s %% + X %5s %%; complete (%s-%s s): %6s %% + X %5s %% against %6s %% + X %5s %%\n' \
    "$BUILDING_SECONDS" "$1" "$2" "$3" "$4" "$COMPLETE_AFTER" $((COMPLETE_AFTER + SECONDS_CPU)) "$5" "$6" "$7" "$8"
}
echo
echo "== 1920x1080, own window: the process and its X server while the picture builds and once it is"
echo "   complete; this build against $BASELINE, side by side on the same scene, $COMPLETE_RUNS runs"
: >"$TMP/complete"
for i in $(seq "$COMPLETE_RUNS"); do complete_pair; done

# ---- repaint after an Expose

# expose_run: the program at 800 x 600 with -delay 5000000 (five seconds
# between frames), covered for 200 ms by another client's window, EXPOSES
# times at moments spread over the pause; one line per uncovering in
# $TMP/expose: the milliseconds from the uncovering (the unmap done) to the
# next frame presented, and that frame's draw time (frame shim). The frame
# log is read as it grows, without forks: a read with a timeout on a pipe
# that never gets data is the pause between looks.
expose_run() {
  local frames=$TMP/eframes cover i line t0 t1 end nap log
  : >"$TMP/expose"
  ORBITANE_FRAME_TIMES_FILE=$frames LD_PRELOAD=$FRAME_SHIM "$ORBITANE" -delay 5000000 \
    -geometry 800x600+0+0 >/dev/null 2>&1 &
  ORB_PID=$!
  window_of "$ORB_PID" >/dev/null
  sleep 11 # the first frames are drawn
  borrowed_window 800x600
  cover=$BORROWED
  xdotool windowunmap --sync "$cover"
  exec {nap}<> <(:)
  exec {log}<"$frames"
  for i in $(seq "$EXPOSES"); do
    sleep "$(awk -v i="$i" -v n="$EXPOSES" 'BEGIN { printf "%.2f", 0.5 + 4.5 * (i - 1) / n }')"
    xdotool windowmap --sync "$cover"
    sleep 0.2
    while read -r line <&"$log"; do :; done # frames before the uncovering
    xdotool windowunmap --sync "$cover"
    t0=$EPOCHREALTIME
    line=
    end=$((${EPOCHREALTIME%[.,]*} + 10))
    while ! read -r line <&"$log"; do
      [ "${EPOCHREALTIME%[.,]*}" -lt "$end" ] || break
      read -r -t 0.002 -u "$nap" || true
    done
    t1=$EPOCHREALTIME
    [ -n "$line" ] && awk -v a="$t0" -v b="$t1" -v d="${line#* }" 'BEGIN { printf "%.1f %.1f\n", (b - a) * 1000, d }' >>"$TMP/expose"
  done
  exec {log}<&- {nap}<&-
  stop_program
}
echo
echo "== from an Expose to the repaint on screen, -delay 5000000, 800x600 (ms: delay, the frame's draw time)"
expose_run
tr '\n' ';' <"$TMP/expose" | sed 's/;$/\n/; s/;/; /g'

# ---- SIGTERM to the end of the process

# signal_run STATE: SIGNALS runs of the program sent SIGTERM in STATE; the
# milliseconds from the signal to its end, one line per run, into
# $TMP/signal.STATE. start-up: at moments spread over the first 300 ms.
signal_run() {
  local state=$1 i w t0 t1
  : >"$TMP/signal.$state"
  for i in $(seq "$SIGNALS"); do
    case $state in
    dual) "$ORBITANE" -dual >/dev/null 2>&1 & ;;
    delay) "$ORBITANE" -delay 100000000 -geometry 640x480+0+0 >/dev/null 2>&1 & ;;
    *) "$ORBITANE" -geometry 640x480+0+0 >/dev/null 2>&1 & ;;
    esac
    ORB_PID=$!
    case $state in
    start-up) sleep "$(awk -v i="$i" -v n="$SIGNALS" 'BEGIN { printf "%.3f", 0.3 * (i - 1) / n }')" ;;
    huge)
      w=$(window_of "$ORB_PID")
      sleep 2
      xdotool windowsize "$w" 16384 16384
      sleep 2 # well into the first frame at that size, which takes seconds
      ;;
    *) sleep 3 ;;
    esac
    t0=$EPOCHREALTIME
    kill -TERM "$ORB_PID"
    wait "$ORB_PID" 2>/dev/null || true
    t1=$EPOCHREALTIME
    ORB_PID=
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$TMP/signal.$state"
    sleep 0.5
  done
}
echo
echo "== SIGTERM to the end of the process (ms, $SIGNALS runs each)"
SIGNAL_STATES="idle start-up huge delay dual"
for state in $SIGNAL_STATES; do
  signal_run "$state"
  echo "$state: $(sort -n "$TMP/signal.$state" | tr '\n' ' ')"
done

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
for size in 400x300 800x600; do
  printf '%-48s %-10s %s\n' "real program $size, frames 1-8 s" "" "$(frame_stats "$TMP/small.$size" 1 8)"
done
printf '%-48s %-10s %s\n' "real program 1920x1080, frames of the last 30 s" "" \
  "$(frame_stats "$TMP/frames" $((WORKER_SECONDS - 31)) 1000)"
printf '%-48s %-10s %s\n' "C++ allocations per frame (all frames)" "0" \
  "$(grep -o 'new/frame [0-9.]*' "$TMP/frame" | awk '{ if ($2 > m) m = $2 } END { print m + 0 }') (max over phases)"
printf '%-48s %-10s %s\n' "texture uploads" "per commit" \
  "$(grep -o 'uploads [0-9]* ([a-z ]* [0-9]*)' "$TMP/frame" | awk '{ u += $2; c += $NF+0 } END { printf "%d uploads for %d stale pictures/commits", u, c }')"
# The whole process against the baseline.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
for size in 800x600 1920x1080; do
  now=$(field "now.$size.visible" 1)
  base=$(field "base.$size.visible" 1)
  printf '%-48s %-10s %s\n' "whole process CPU, $size visible" "" \
    "$now % of one core ($(ratio "$now" "$base") x $BASELINE's $base %)"
done
for size in 800x600 1920x1080; do
  for mode in unmapped covered; do
    printf '%-48s %-10s %s\n' "whole process CPU, $size $mode" "<= 2 %" \
      "$(field "now.$size.$mode" 1) % of one core ($BASELINE: $(field "base.$size.$mode" 1) %)"
  done
done
for size in 800x600 1920x1080; do
  printf '%-48s %-10s %s\n' "frames presented per worker step, $size" "<= 1" \
    "$(field "now.$size.visible" 5) ($BASELINE: $(field "base.$size.visible" 5))"
done
for size in 800x600 1920x1080; do
  printf '%-48s %-10s %s\n' "seconds per generation while drawing, $size" "" \
    "$(field "now.$size.visible" 4) s ($BASELINE: $(field "base.$size.visible" 4) s; 30 steps of 50 ms: 1.5 s)"
done
over=$(awk -v a="$(mem now total)" -v b="$(mem floor total)" 'BEGIN { printf "%.1f", a - b }')
printf '%-48s %-10s %s\n' "resident at 1920x1080 minus clear-only program" "<= 1.3 x" \
  "$over MB = $(ratio "$over" "$SCENE_MB") x the scene's $SCENE_MB MB, $(ratio "$over" "$SCENE_NO_COPY_MB") x without the copy ($BASELINE: $(awk -v a="$(mem base total)" -v b="$(mem floor total)" 'BEGIN { printf "%.1f", a - b }') MB)"
over=$(awk -v a="$(mem now "total without files")" -v b="$(mem floor "total without files")" 'BEGIN { printf "%.1f", a - b }')
printf '%-48s %-10s %s\n' "the same without the libraries' files" "" \
  "$over MB = $(ratio "$over" "$SCENE_MB") x the scene's $SCENE_MB MB, $(ratio "$over" "$SCENE_NO_COPY_MB") x without the copy"
set -- $(cat "$TMP/grow.now")
printf '%-48s %-10s %s\n' "resident after 16384x16384, then 640x480" "" \
  "$2 MB, $3 MB of it SysV shm; drawn over ${4:0:4} of it, moving: $5 ($BASELINE: $(cut -d' ' -f2 "$TMP/grow.base") MB)"

# The ways of drawing, the complete picture, the repaint, the signals.
for size in 1920x1080 3840x2160; do
  for mode in root borrowed; do
    set -- $(cat "$TMP/mode.$size.$mode")
    printf '%-48s %-10s %s\n' "whole process CPU, $size $mode" "<= 1.25 x" \
      "$3 % = $(ratio "$3" "$1") x the own window's $1 % beside it (X servers $4 % and $2 %)"
  done
done
one=$(cut -d' ' -f1 "$TMP/mode.monitors1")
set -- $(cat "$TMP/mode.monitors2")
printf '%-48s %-10s %s\n' "-root, two monitors 3840x1080 against one" "" \
  "$1 % = $(ratio "$1" "$one") x one 1920x1080 monitor's $one % (Xephyr $2 % against $(cut -d' ' -f2 "$TMP/mode.monitors1") %)"
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
# Per run, the sum of process and server for each program, and their ratio;
# the medians over the runs.
# pair_sums FIELD: per run of $TMP/complete, this build's process + server
# from FIELD on, the baseline's, and their ratio.
pair_sums() {
  awk -v f="$1" '{ n = $(f) + $(f + 1); b = $(f + 2) + $(f + 3); printf "%.2f %.2f %.3f\n", n, b, (b > 0 ? n / b : 0) }' "$TMP/complete"
}
# column_median FILE N: the median of column N, to two places.
column_median() { cut -d' ' -f"$2" "$1" | median_of /dev/stdin | awk '{ printf "%.2f", $1 }'; }
for phase in building complete; do
  sums=$TMP/sums.$phase
  pair_sums "$([ "$phase" = building ] && echo 1 || echo 5)" >"$sums"
  printf '%-48s %-10s %s\n' "1920x1080 own, process + X server, $phase" "$([ "$phase" = complete ] && echo "<= 0.75 x")" \
    "$(column_median "$sums" 1) % = $(column_median "$sums" 3) x $BASELINE's $(column_median "$sums" 2) % (medians; the runs: $(cut -d' ' -f3 "$sums" | paste -sd' '))"
done
printf '%-48s %-10s %s\n' "resident at 1920x1080 against $BASELINE" ">= 15 MB less" \
  "$(mem now total) MB, $(awk -v a="$(mem now total)" -v b="$(mem base total)" 'BEGIN { printf "%.1f", b - a }') MB less than $BASELINE's $(mem base total) MB"
if [ -s "$TMP/expose" ]; then
  printf '%-48s %-10s %s\n' "repaint after an Expose, -delay 5000000 (median)" "<= draw+10" \
    "$(cut -d' ' -f1 "$TMP/expose" | median_of /dev/stdin) ms, max $(cut -d' ' -f1 "$TMP/expose" | sort -n | tail -1) ms; its frame's draw $(cut -d' ' -f2 "$TMP/expose" | median_of /dev/stdin) ms ($(wc -l <"$TMP/expose") of $EXPOSES uncoverings)"
else
  printf '%-48s %-10s %s\n' "repaint after an Expose, -delay 5000000" "<= draw+10" "no repaint within 10 s"
fi
for state in $SIGNAL_STATES; do
  printf '%-48s %-10s %s\n' "SIGTERM to the end, $state (median)" "" \
    "$(median_of "$TMP/signal.$state") ms (max $(sort -n "$TMP/signal.$state" | tail -1) ms)"
done
