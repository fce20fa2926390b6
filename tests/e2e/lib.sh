# shellcheck shell=bash
# Helpers for the end-to-end scripts. Each script runs orbitane on an X server
# of its own (start_xvfb, from tools/xvfb.sh, like the scripts in tools/), so
# scripts can run in parallel and may change global state (the root window,
# the resource database) without disturbing each other. Each orbitane runs
# under a name of its own (a link to the binary), which becomes its WM_CLASS
# instance and is how the scripts find its window.
#
# The helper programs are built by CMake with everything else, and ctest
# hands their paths over in the environment: XCLIENT (another X client),
# SILENT_SERVER (a server that never answers), SCENE_PROBE (the screenshot
# analyser), FRAME_TIMES_LIB (a preload that logs every presented
# frame) and SUBREAPER (reports how an orphaned process ended). A script
# checks for the ones it uses with need_helpers.

: "${ORBITANE:?set ORBITANE to the orbitane binary}"
: "${ORBITANE_SOURCE_DIR:?set ORBITANE_SOURCE_DIR to the source tree}"
. "$ORBITANE_SOURCE_DIR/tools/xvfb.sh"

WORK=$(mktemp -d)
CLEANUP_PIDS=()
FAILURES=0

cleanup() {
  local p
  for p in "${CLEANUP_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_all_xvfb
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

# Ends the script with the verdict.
finish() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# How long the scripts wait for what a fault would never do, or would do
# only after a pause of 100 s: end after a signal or a quit, draw, answer.
# The bound comes from those faults, not from how fast a machine is: an end
# that takes tens of milliseconds on an idle machine has taken 6 s beside
# two busy loops. Scripts whose fault comes sooner say so and bound it
# themselves; the precise figures are tools/bench.sh's.
NEVER_S=30

# The generation by which every rose has reached the settled end of its
# orbit, where the layers of its path pile up into the rose's own colour for
# a screenshot to see: a rose's window grows by a third of an orbit step per
# worker step, up to 96 orbit steps (288 worker steps), and the picture gains
# a generation every 30 worker steps. The scripts count in these steps, not
# in seconds, as a busy machine slows the worker.
# shellcheck disable=SC2034 # for the scripts that source this
ROSES_GROWN_GENERATION=12

# The grace, in ms, in which input does not end the saver or -until-input
# (the user still moving as it starts), as the program has it.
# shellcheck disable=SC2034 # for the scripts that source this
INPUT_GRACE_MS=$(($(sed -n 's/^const long long kInputGraceMicros = \([0-9]*\);$/\1/p' \
  "$ORBITANE_SOURCE_DIR/host/until_input.h") / 1000))

# How long, in ms, a saver stands down after the last one on its display was
# ended by input (an idle timer's late start), as the program has it: a test
# that starts savers one after another waits this long between them.
# shellcheck disable=SC2034 # for the scripts that source this
STALE_IDLE_MS=$(($(sed -n 's/^const long long kStaleIdleMicros = \([0-9]*\);$/\1/p' \
  "$ORBITANE_SOURCE_DIR/host/one_saver.h") / 1000))

# within SECONDS COMMAND...: runs COMMAND until it succeeds, a fifth of a
# second apart, for at most SECONDS; fails if it never did. For whatever a
# busy machine may delay: the bound is where "never" starts, not a speed.
# COMMAND runs in this shell (it may set variables), and every client of a
# server it calls is bounded (tools/xvfb.sh, tools/sway.sh) by WAIT_UNTIL,
# set here to this deadline: a server that stops answering cannot hold a
# check past it.
within() {
  local end=$((${EPOCHREALTIME%[.,]*} + $1)) outer=${WAIT_UNTIL:-} ok=0
  shift
  [ -z "$outer" ] || [ "$outer" -ge "$end" ] || end=$outer
  WAIT_UNTIL=$end
  until "$@"; do
    [ "${EPOCHREALTIME%[.,]*}" -lt "$end" ] || { ok=1; break; }
    sleep 0.2
  done
  WAIT_UNTIL=$outer
  return "$ok"
}

# need_helpers NAME...: ends the script at once unless each of the named
# variables (XCLIENT, SILENT_SERVER, SCENE_PROBE, FRAME_LOG_LIB) names an
# executable.
need_helpers() {
  local v
  for v in "$@"; do
    [ -x "${!v:-}" ] || { echo "set $v to the helper built by CMake (ctest does)" >&2; exit 1; }
  done
}

# foreign_window WxH [input-only]: a window of another client, as a saver
# daemon makes one (InputOnly with "input-only"); sets W to its id (empty if
# the helper made none) and owner to the helper's pid. The owner destroys the
# window on SIGTERM and stays connected.
foreign_window() {
  need_helpers XCLIENT
  local out
  out=$(mktemp -p "$WORK" xclient.XXXXXX) # a fresh file: no id left from an earlier call
  "$XCLIENT" window "$@" >"$out" &
  owner=$!
  CLEANUP_PIDS+=("$owner")
  within "$NEVER_S" test -s "$out" || true
  # shellcheck disable=SC2034 # for the scripts that source this
  W=$(head -1 "$out")
}

# start_orbitane NAME ARGS...: runs orbitane as NAME in the background;
# sets PID, and its output goes to $WORK/NAME.out and $WORK/NAME.err. It
# runs in a directory of its own, $WORK/NAME.cwd, with core dumps allowed, so
# that check_end can tell whether it left one.
start_orbitane() {
  local name=$1
  shift
  ln -sf "$ORBITANE" "$WORK/$name"
  mkdir -p "$WORK/$name.cwd"
  (
    cd "$WORK/$name.cwd" || exit 1
    ulimit -c unlimited 2>/dev/null || true
    exec "$WORK/$name" "$@"
  ) >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PID=$!
  CLEANUP_PIDS+=("$PID")
}

# frames NAME: how many frames orbitane, run as NAME, has presented.
frames() {
  if [ -f "$WORK/$1.frames" ]; then wc -l <"$WORK/$1.frames"; else echo 0; fi
}

# start_counted NAME ARGS...: start_orbitane with every presented frame logged
# by the frame shim (FRAME_TIMES_LIB), for frames.
start_counted() {
  export LD_PRELOAD=$FRAME_TIMES_LIB ORBITANE_FRAME_TIMES_FILE=$WORK/$1.frames
  start_orbitane "$@"
  unset LD_PRELOAD ORBITANE_FRAME_TIMES_FILE
}

# check_end CASE NAME RC WANT_RC REGEX: how orbitane, run as NAME, ended (RC
# from wait_exit or stop_timed): with status WANT_RC, not by a signal, with
# no core dump, and with exactly one line on stderr, "NAME: " followed by
# text matching the extended REGEX.
check_end() {
  local what=$1 name=$2 rc=$3 want=$4 re=$5 err="$WORK/$2.err"
  if [[ $rc =~ ^[0-9]+$ ]] && [ "$rc" -ge 128 ]; then
    fail "$what: killed by signal $((rc - 128)) ($(head -c 300 "$err"))"
  elif [ "$rc" != "$want" ]; then
    fail "$what: exit status $rc, expected $want ($(head -c 300 "$err"))"
  fi
  ! compgen -G "$WORK/$name.cwd/core*" >/dev/null || fail "$what: left a core dump"
  [ "$(wc -l <"$err")" = 1 ] ||
    fail "$what: $(wc -l <"$err") lines on stderr, expected one: $(head -c 500 "$err")"
  grep -Eq "^$name: .*($re)" "$err" || fail "$what: stderr does not say /$re/: $(head -c 300 "$err")"
}

# check_stop CASE NAME [LIMIT]: after stop_timed on orbitane run as NAME:
# status 0 within LIMIT ms of the signal (default NEVER_S), and no core dump.
check_stop() {
  local what=$1 name=$2 limit=${3:-$((NEVER_S * 1000))}
  if [[ $RC =~ ^[0-9]+$ ]] && [ "$RC" -ge 128 ]; then
    fail "$what: killed by signal $((RC - 128)) ($(head -c 300 "$WORK/$name.err"))"
  elif [ "$RC" != 0 ]; then
    fail "$what: exit status $RC, expected 0 ($(head -c 300 "$WORK/$name.err"))"
  fi
  [ "$MS" -le "$limit" ] || fail "$what: ended $MS ms after the signal, expected $limit ms at most"
  ! compgen -G "$WORK/$name.cwd/core*" >/dev/null || fail "$what: left a core dump"
}

# stop_timed PID SIGNAL: sends SIGNAL to PID and waits for its end (it is
# killed after 60 s); sets RC to its status and MS to the milliseconds from
# the signal to the end. The shell's clock needs no fork, and wait returns
# the moment the process has ended. The watchdog's 60 s are above every
# bound, so a late end is reported with its time, not as a kill.
stop_timed() {
  local pid=$1 nap ended='' t0 t1
  # The watchdog is a sleep waited for along with the program, and ended
  # with SIGKILL: a signal bash can catch, reaching the child forked for it
  # before it has become sleep, runs this script's EXIT trap there, and
  # with it the cleanup of the whole script (seen when the program ends
  # within a millisecond of its signal).
  sleep 60 &
  nap=$!
  t0=$EPOCHREALTIME
  kill "-$2" "$pid" 2>/dev/null || true
  RC=0
  wait -n -p ended "$pid" "$nap" 2>/dev/null || RC=$?
  t1=$EPOCHREALTIME
  if [ "$ended" != "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    RC=0
    wait "$pid" 2>/dev/null || RC=$?
  fi
  kill -KILL "$nap" 2>/dev/null || true
  wait "$nap" 2>/dev/null || true
  MS=$(((10#${t1//[.,]/} - 10#${t0//[.,]/}) / 1000))
}

# find_window NAME: prints the id of the window whose WM_CLASS instance is NAME.
find_window() {
  X_WAIT_S=60 xdotool search --sync --classname "^$1\$" 2>/dev/null | head -1
}

# wait_exit PID [SECONDS]: waits for PID to end, at most SECONDS (default
# NEVER_S); sets RC, or RC=timeout and kills it.
wait_exit() {
  local pid=$1 end=$((${EPOCHREALTIME%[.,]*} + ${2:-$NEVER_S}))
  while kill -0 "$pid" 2>/dev/null && [ "${EPOCHREALTIME%[.,]*}" -lt "$end" ]; do
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    RC=timeout
    return
  fi
  RC=0
  wait "$pid" || RC=$?
}

# running PID: true while the process is alive.
running() { kill -0 "$1" 2>/dev/null; }

# brightest WINDOW [LEFT TOP WIDTH HEIGHT]: the largest grey level (0-255) in
# a screenshot of WINDOW ("root" for the screen), or of that part of it;
# prints nothing when there is no screenshot.
brightest() {
  shot "$1" "$WORK/brightest.ppm" || return 0
  local cut=(cat)
  [ $# -eq 5 ] && cut=(pnmcut -left "$2" -top "$3" -width "$4" -height "$5")
  "${cut[@]}" <"$WORK/brightest.ppm" | ppmtopgm | pamsumm -max -brief | cut -d. -f1
}

# lit_share WINDOW [LEFT TOP WIDTH HEIGHT]: the share (0-1) of the pixels of
# WINDOW, or of that part of it, brighter than 4 % grey: the picture's
# colours, not the black background. 0 when there is no screenshot.
lit_share() {
  shot "$1" "$WORK/lit.ppm" || { echo 0; return 0; }
  local cut=(cat)
  [ $# -eq 5 ] && cut=(pnmcut -left "$2" -top "$3" -width "$4" -height "$5")
  "${cut[@]}" <"$WORK/lit.ppm" | ppmtopgm | pamthreshold -simple -threshold 0.04 2>/dev/null |
    pamsumm -mean -brief
}

# drawn WINDOW [LEFT TOP WIDTH HEIGHT]: true when WINDOW, or that part of
# it, shows anything but black.
drawn() {
  local b
  b=$(brightest "$@")
  [ -n "$b" ] && [ "$b" -gt 30 ]
}

# generation SHOT: the generation of the picture a screenshot shows, as the
# screenshot analyser judges it (-1: none; nothing for a broken screenshot).
generation() {
  { "$SCENE_PROBE" picture "$1" || true; } | sed -n 's/^PICTURE g=\(-\{0,1\}[0-9]*\) .*/\1/p'
}

# wait_drawn WINDOW: waits up to 60 s for anything but black to appear in WINDOW.
wait_drawn() { within 60 drawn "$1"; }
