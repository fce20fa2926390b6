# shellcheck shell=bash
# A private virtual X server, and screenshots of it, for the scripts in
# tools/ and tests/. Sourced, not run.
#
# start_xvfb lets Xvfb pick a free display number itself (-displayfd), so any
# number of scripts and servers run side by side on a shared machine without
# knowing about each other, and none ever lands on someone else's display.
# Every server started is remembered; stop_all_xvfb ends them. The sourcing
# script calls it from its own EXIT trap: a trap set here would replace the
# script's own, or be replaced by it. Mesa renders GLX in software (llvmpipe)
# on these servers.

# How long a server may take to come up or to answer a screenshot: the
# fault is a server that never does; one takes a second or two when busy.
X_WAIT_S=60

# bounded COMMAND...: runs COMMAND, a client of some server, for at most
# X_WAIT_S, and never past WAIT_UNTIL (epoch seconds, when set: within in
# tests/e2e/lib.sh sets it to its own deadline); then it is ended with its
# whole process group (timeout's own), and the status is 124. A server that
# stops answering leaves its clients waiting for ever, in connect or for a
# reply; no wait of a script may outlast the bound that script has set.
bounded() {
  local s=$X_WAIT_S left
  if [ -n "${WAIT_UNTIL:-}" ]; then
    left=$((WAIT_UNTIL - ${EPOCHREALTIME%[.,]*}))
    [ "$left" -ge 1 ] || left=1
    [ "$left" -ge "$s" ] || s=$left
  fi
  timeout -k 2 "$s" "$@"
}

# bound_clients NAME...: makes each command NAME a function that runs it
# through bounded, so that every call of it is bounded.
bound_clients() {
  local c
  for c in "$@"; do eval "$c() { bounded $c \"\$@\"; }"; done
}

# The X clients the scripts call: whatever waits on a server goes through
# bounded, and a new one is named here.
bound_clients xdotool xwininfo xprop xrandr xwd xdpyinfo glxinfo xset xsetroot setxkbmap xkbcomp \
  xinput import

XVFB_PIDS=()
XVFB_PID=
XVFB_LOG=
XVFB_DIR=

# start_xvfb [WxHxD] [extra Xvfb arguments...]
#   Starts Xvfb with one screen of WxHxD (default 800x600x24) and GLX, then the
#   extra arguments, which come later and so win ("-extension GLX" gives a
#   server without GLX; "-screen 1 800x600x8" adds a screen), and waits until
#   it accepts connections. Exports DISPLAY; sets XVFB_PID to this server and
#   XVFB_LOG to the file with its messages. When the server does not come up
#   within X_WAIT_S, says so with the server's own messages and returns 1.
start_xvfb() {
  local size=${1:-800x600x24}
  shift || true
  start_server "Xvfb -screen 0 $size $*" Xvfb -screen 0 "$size" "$@"
}

# start_xephyr_heads WxH WxH...: a server whose one screen is made of
# monitors side by side, left to right, as a desktop of several monitors
# is: Xephyr with one screen per monitor and +xinerama, nested in an Xvfb
# large enough to show them all (Xvfb's own RandR takes no monitors).
# Mesa renders GLX in software in Xephyr too. Exports DISPLAY (Xephyr's)
# and sets XEPHYR_HOST to the Xvfb's display; both servers are remembered
# for stop_all_xvfb. Returns 1, with the server's messages, when either does
# not come up within X_WAIT_S.
start_xephyr_heads() {
  local width=0 height=0 head screens=()
  for head in "$@"; do
    width=$((width + ${head%x*}))
    [ "${head#*x}" -le "$height" ] || height=${head#*x}
    screens+=(-screen "${head}x24")
  done
  start_xvfb "${width}x${height}x24" || return 1
  # shellcheck disable=SC2034 # for the scripts that source this
  XEPHYR_HOST=$DISPLAY
  start_server "Xephyr $*" Xephyr "${screens[@]}" +xinerama
}

# start_server LABEL SERVER ARGS...: starts an X server that names its
# display on a file descriptor, waits until it does, exports DISPLAY.
start_server() {
  local label=$1 server=$2
  shift 2
  [ -n "$XVFB_DIR" ] || XVFB_DIR=$(mktemp -d)
  local n=${#XVFB_PIDS[@]}
  local numfile="$XVFB_DIR/$n.display"
  XVFB_LOG="$XVFB_DIR/$n.log"
  # The caller's arguments come last, so that "-extension GLX" wins.
  "$server" -displayfd 3 -nolisten tcp -noreset +extension GLX "$@" 3>"$numfile" 2>"$XVFB_LOG" &
  XVFB_PID=$!
  XVFB_PIDS+=("$XVFB_PID")
  local end=$((SECONDS + X_WAIT_S))
  until [ -s "$numfile" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || break # gave up: no need to wait out the bound
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  if [ ! -s "$numfile" ]; then
    echo "$label did not start; its messages:" >&2
    sed 's/^/  /' "$XVFB_LOG" | tail -20 >&2
    return 1
  fi
  DISPLAY=":$(tr -d '\n' <"$numfile")"
  export DISPLAY
}

# stop_xvfb [PID]: ends a server started here (default: the latest) and waits
# until it is gone, so its clients see the connection close.
stop_xvfb() {
  local pid=${1:-$XVFB_PID}
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# stop_all_xvfb: ends every server started here and removes their files.
stop_all_xvfb() {
  local pid
  for pid in "${XVFB_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${XVFB_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  XVFB_PIDS=()
  [ -z "$XVFB_DIR" ] || rm -rf "$XVFB_DIR"
  XVFB_DIR=
}

# shot WINDOW FILE: a screenshot of WINDOW (an id, or "root" for the whole
# screen) into FILE as a binary PPM. Fails when the window is gone, or when
# the server has not answered within X_WAIT_S.
shot() {
  local from=(-id "$1")
  [ "$1" = root ] && from=(-root)
  xwd -silent "${from[@]}" | xwdtopnm >"$2" 2>/dev/null && [ -s "$2" ]
}
