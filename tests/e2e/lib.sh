# Helpers for the end-to-end scripts. Each script runs orbitane on an X server
# of its own, so scripts can run in parallel and may change global state (the
# root window, the resource database) without disturbing each other. Each
# orbitane runs under a name of its own (a link to the binary), which becomes
# its WM_CLASS instance and is how the scripts find its window.

: "${ORBITANE:?set ORBITANE to the orbitane binary}"
: "${ORBITANE_SOURCE_DIR:?set ORBITANE_SOURCE_DIR to the source tree}"

WORK=$(mktemp -d)
XVFB_PID=
CLEANUP_PIDS=()
FAILURES=0

cleanup() {
  local p
  for p in "${CLEANUP_PIDS[@]}" $XVFB_PID; do kill "$p" 2>/dev/null || true; done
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

# start_xvfb [WxHxD] [extra Xvfb arguments...]: private server, DISPLAY exported.
start_xvfb() {
  local size=${1:-800x600x24}
  shift || true
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset +extension GLX "$@" 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  local i
  for i in $(seq 150); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$WORK/display")"
}

# The helper standing in for other X clients; built once per script.
XCLIENT="$WORK/xclient"
build_xclient() {
  cc -O1 -o "$XCLIENT" "$ORBITANE_SOURCE_DIR/tests/e2e/xclient.c" -lX11
}

# start_orbitane NAME ARGS...: runs orbitane as NAME in the background;
# sets PID, and its output goes to $WORK/NAME.out and $WORK/NAME.err.
# foreign_window WxH: a window of another client, as a saver daemon makes one;
# sets W to its id (empty if the helper made none) and owner to the helper's pid.
foreign_window() {
  "$XCLIENT" window "$1" >"$WORK/xclient.out" &
  owner=$!
  CLEANUP_PIDS+=("$owner")
  local i
  for i in $(seq 100); do
    [ -s "$WORK/xclient.out" ] && break
    sleep 0.1
  done
  W=$(head -1 "$WORK/xclient.out")
}

start_orbitane() {
  local name=$1
  shift
  ln -sf "$ORBITANE" "$WORK/$name"
  "$WORK/$name" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PID=$!
  CLEANUP_PIDS+=("$PID")
}

# find_window NAME: prints the id of the window whose WM_CLASS instance is NAME.
find_window() {
  timeout 30 xdotool search --sync --classname "^$1\$" 2>/dev/null | head -1
}

# wait_exit PID SECONDS: waits for PID to end; sets RC, or RC=timeout and kills it.
wait_exit() {
  local pid=$1 i
  for i in $(seq $(($2 * 10))); do
    kill -0 "$pid" 2>/dev/null || break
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

# brightest WINDOW: the largest grey level (0-255) in a screenshot of WINDOW.
brightest() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | ppmtopgm | pamsumm -max -brief | cut -d. -f1
}

# wait_drawn WINDOW: waits up to 30 s for anything but black to appear in WINDOW.
wait_drawn() {
  local i
  for i in $(seq 60); do
    [ "$(brightest "$1")" -gt 30 ] && return 0
    sleep 0.5
  done
  return 1
}
