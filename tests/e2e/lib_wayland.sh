# shellcheck shell=bash
# Helpers for the Wayland scripts, sourced after lib.sh: real compositors of
# their own (sway from tools/wayland.sh), screenshots of one output, and the
# empty desktop's colour.
#
# Each compositor runs in a directory of its own under $WORK, with its own
# runtime directory, so its sockets (wayland-N, sway-ipc.*) cannot meet
# another script's, however many run side by side. sway refuses to run as
# root, so a root caller runs the compositors as nobody; orbitane and the
# tools (swaymsg, grim, wtype) run as the caller, who reaches the sockets as
# root does.
# Every compositor started is stopped when the script exits.
#
# start_sway and start_weston export what a client needs to reach the one
# started last: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK (sway only); X
# is out of the way (DISPLAY unset).

COMPOSITOR_PIDS=()
COMPOSITOR_PID=
COMPOSITOR_DIR=

# The colour sway paints where no client draws.
SWAY_GREY="63 63 63"

. "$ORBITANE_SOURCE_DIR/tools/wayland.sh"
unset DISPLAY
# nobody passes through to its compositors' directories
[ "$COMPOSITOR_OWNER" = "$(id -un)" ] || chmod 711 "$WORK"

# compositor_dir NAME: a directory for a compositor, and its runtime
# directory, owned by the user it runs as.
compositor_dir() {
  COMPOSITOR_DIR="$WORK/$1"
  mkdir -p "$COMPOSITOR_DIR"
  install -d -o "$COMPOSITOR_OWNER" -m700 "$COMPOSITOR_DIR/rt"
}

# start_compositor VAR=VALUE... COMMAND...: runs COMMAND in the background
# with only the variables given; sets COMPOSITOR_PID.
start_compositor() {
  "${AS_COMPOSITOR[@]}" env -i HOME="$COMPOSITOR_DIR" XDG_RUNTIME_DIR="$COMPOSITOR_DIR/rt" \
    PATH=/usr/bin:/bin "$@" >"$COMPOSITOR_DIR/log" 2>&1 &
  COMPOSITOR_PID=$!
  COMPOSITOR_PIDS+=("$COMPOSITOR_PID")
}

# wayland_socket: the compositor's socket in its runtime directory, once it listens.
wayland_socket() {
  local s
  for s in "$COMPOSITOR_DIR"/rt/wayland-*; do
    [ -S "$s" ] && basename "$s" && return 0
  done
  return 1
}

# start_sway NAME OUTPUTS [VAR=VALUE...] < CONFIG: start_headless_sway
# (tools/wayland.sh) in $WORK/NAME, stopped when the script exits; exports
# its client's variables. Sets COMPOSITOR_PID and COMPOSITOR_DIR.
start_sway() {
  local up=0
  COMPOSITOR_DIR="$WORK/$1"
  start_headless_sway "$COMPOSITOR_DIR" "${@:2}" || up=1
  COMPOSITOR_PID=$SWAY_PID
  COMPOSITOR_PIDS+=("$COMPOSITOR_PID")
  [ "$up" = 0 ] && export "${SWAY_ENV[@]}"
}

# start_weston NAME WxH: Weston 10 on its headless backend, one output,
# with the desktop shell (no layer shell) and the debug protocols, which
# let weston-screenshooter take screenshots; exports the client's variables.
# Says why and returns 1 if it does not come up.
start_weston() {
  compositor_dir "$1"
  start_compositor weston --backend=headless-backend.so --use-gl --shell=desktop-shell.so \
    --width="${2%x*}" --height="${2#*x}" --debug --idle-time=0
  if ! within "$NEVER_S" wayland_socket >/dev/null || ! running "$COMPOSITOR_PID"; then
    echo "weston did not come up; its messages:" >&2
    tail -20 "$COMPOSITOR_DIR/log" | sed 's/^/  /' >&2
    return 1
  fi
  WAYLAND_DISPLAY=$(wayland_socket)
  export XDG_RUNTIME_DIR="$COMPOSITOR_DIR/rt" WAYLAND_DISPLAY
}

# stop_compositor PID: ends it, and waits until it is gone.
stop_compositor() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do
    running "$1" || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

cleanup_wayland() {
  local p
  for p in "${COMPOSITOR_PIDS[@]}"; do stop_compositor "$p"; done
  cleanup
}
trap cleanup_wayland EXIT

# sway_do ARGS...: a command to sway. swaymsg gives up on an answer after
# 3 s, which a loaded machine can exceed while the command still takes
# effect, so what a command did is judged by its effect, not by swaymsg.
sway_do() { X_WAIT_S=$NEVER_S swaymsg "$@" >/dev/null 2>&1 || true; }

# own_lines NAME: what orbitane run as NAME said itself, besides libwayland's
# log (WAYLAND_DEBUG=client).
own_lines() { grep "^$1: " "$WORK/$1.err" || true; }

# shot_output OUTPUT FILE: a screenshot of one of sway's outputs, as a PPM.
shot_output() {
  # grim waits for the output's next frame; a compositor that stops
  # rendering an output must fail the shot, not hang the test.
  X_WAIT_S=20 grim -t ppm -o "$1" "$2" 2>/dev/null && [ -s "$2" ]
}

# shot_weston FILE: a screenshot of Weston's output, as a PPM.
shot_weston() {
  local dir="$WORK/weston-shots" png
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && weston-screenshooter >/dev/null 2>&1) || return 1
  png=$(compgen -G "$dir/*.png" | head -1) && pngtopnm "$png" >"$1" 2>/dev/null
}

# picture_share FILE: the share (0-1) of the screenshot's pixels that are
# neither dark nor sway's empty grey: the picture and what is drawn over it.
picture_share() {
  local w h lit grey
  read -r w h lit <<<"$("$SCENE_PROBE" stats "$1")"
  grey=$(ppmhist -noheader "$1" | awk -v c="$SWAY_GREY" '$1 " " $2 " " $3 == c { print $5 }')
  awk -v l="$lit" -v g="${grey:-0}" -v n=$((w * h)) 'BEGIN { printf "%.4f\n", (l - g) / n }'
}

# whole_picture FILE: whether the screenshot of one output shows the picture
# all over (neither dark nor sway's grey on 90 % of it), laid out for the
# screenshot's size: every patch of one escape time shows its generation's
# colour, and patches of at least two generations before the current one
# are seen, which takes a few generations; sets VERDICT to what was seen.
whole_picture() {
  local share line matched mismatched kinds
  share=$(picture_share "$1")
  line=$("$SCENE_PROBE" picture "$1" | grep '^PICTURE' || true)
  VERDICT="picture share $share, ${line:-no verdict}"
  [[ $line =~ \ matched=([0-9]+)\ mismatched=([0-9]+)\ .*kinds=([0-9]+) ]] || return 1
  matched=${BASH_REMATCH[1]} mismatched=${BASH_REMATCH[2]} kinds=${BASH_REMATCH[3]}
  awk -v s="$share" 'BEGIN { exit !(s >= 0.9) }' && [ "$matched" -ge 40 ] &&
    [ "$mismatched" -le $((matched / 50)) ] && [ "$kinds" -ge 2 ]
}

# SCREEN_S: how long a picture may take to show. The first frame comes in
# well under a second and generation 4 after six; a program that draws
# nothing never shows one.
SCREEN_S=60

# shows_picture SHOOTER... FILE: a screenshot taken by SHOOTER... FILE shows the whole picture.
shows_picture() { "$@" && whole_picture "${!#}"; }

# expect_picture WHAT SHOOTER...: fails unless a screenshot taken by
# SHOOTER... (shot_output OUTPUT, shot_weston), given a file, shows the
# whole picture within SCREEN_S.
expect_picture() {
  local what=$1
  shift
  VERDICT="no screenshot"
  if within "$SCREEN_S" shows_picture "$@" "$WORK/shot.ppm"; then
    echo "$what: $VERDICT"
  else
    fail "$what: no whole picture from $* within $SCREEN_S s ($VERDICT)"
  fi
}
