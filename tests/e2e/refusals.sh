#!/usr/bin/env bash
# Start-up refusals: the display or the window given cannot be drawn into
# with OpenGL. Each must end the program at once with status 1 and exactly
# one line on stderr, "NAME: ..." saying why, never by a signal and never
# with a core dump:
#   - a server without GLX, in each of the three modes (own window, -root,
#     -window-id);
#   - a window GL cannot draw into: an InputOnly window, and windows of a
#     depth the GL driver has no visual for (8 and 15 bits, on extra screens
#     of the server; Mesa draws at depths 16, 24 and 32), named by the id as
#     given, hex or decimal;
#   - a pixmap where a window id is expected;
#   - a visual given with -visual that OpenGL cannot draw frames with (depth
#     8, single-buffered) or that the screen lacks.
# And a context that may not draw: indirect GLX, as over a remote connection,
# either draws the whole picture or is refused like the others; it never runs
# on without drawing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT SCENE_PROBE

# A server without GLX, with a window of another client on it.
start_xvfb 800x600x24 -extension GLX
NOGLX=$DISPLAY
extensions=$(xdpyinfo -queryExtensions)
if [[ $extensions == *GLX* ]]; then
  fail "Xvfb -extension GLX still offers GLX"
  finish
fi
foreign_window 320x240
declare -A id=([NOGLX_WINDOW]=$W)

# A server with GLX and screens at depths GL cannot draw at.
start_xvfb 800x600x24 -screen 1 320x240x8 -screen 2 320x240x15
GL=$DISPLAY
foreign_window 320x240 input-only
id[INPUT_ONLY]=$W
DISPLAY=$GL.1 foreign_window 320x240
id[DEPTH8]=$W
DISPLAY=$GL.2 foreign_window 320x240
id[DEPTH15]=$W
# A pixmap: an id the server knows, but not of a window.
"$XCLIENT" pixmap 64x64 >"$WORK/pixmap.out" &
CLEANUP_PIDS+=($!)
within "$NEVER_S" test -s "$WORK/pixmap.out" || true
id[PIXMAP]=$(head -1 "$WORK/pixmap.out")

# Visuals: PseudoColor on the depth-8 screen, a single-buffered GL visual.
# (awk reads to the end: an early exit would fail the pipe.)
id[PSEUDO8]=$(xdpyinfo -display "$GL.1" | awk '/^screen #1/ {s = 1} s && /visual id:/ {v = $3}
  s && /class:/ && $2 == "PseudoColor" && !found {print v; found = 1}')
id[SINGLE]=$(DISPLAY=$GL glxinfo -t | awk '/^0x[0-9a-f]+ / && $3 == "TrueColor" && $8 == 0 && !found {
  print $1; found = 1 }')

for k in "${!id[@]}"; do
  [ -n "${id[$k]}" ] || { fail "the helper made no $k"; finish; }
  id[${k}_DEC]=$((id[$k]))
done
# The depths are what makes these windows unusable; make sure they have them.
for k in DEPTH8 DEPTH15; do
  depth=$(xwininfo -id "${id[$k]}" | awk '/Depth:/ {print $2}')
  [ "$depth" = "${k#DEPTH}" ] || fail "$k: the helper's window has depth $depth"
done

# Columns: the server (gl, its depth-8 screen gl8, or noglx), orbitane's arguments, the expected
# status, an extended regular expression for its one line on stderr, and
# whether that line must name the window's id exactly as the arguments give
# it. Upper-case names stand for the ids above (_DEC: in decimal).
n=0
while IFS='|' read -r server args want re names_id; do
  n=$((n + 1))
  name="orb-refuse$n"
  given=
  for k in "${!id[@]}"; do
    if [[ " $args " == *" $k "* ]]; then
      args=${args//$k/${id[$k]}}
      given=${id[$k]}
    fi
  done
  case $server in
  noglx) export DISPLAY=$NOGLX ;;
  gl8) export DISPLAY=$GL.1 ;;
  *) export DISPLAY=$GL ;;
  esac
  read -ra argv <<<"$args"
  start_orbitane "$name" "${argv[@]}"
  wait_exit "$PID"
  check_end "'$args' on the $server server" "$name" "$RC" "$want" "$re"
  if [ "$names_id" = yes ]; then
    grep -Eq "\b$given\b" "$WORK/$name.err" ||
      fail "'$args': the message does not name the window as given, $given: $(head -c 300 "$WORK/$name.err")"
  fi
done <<'CASES'
noglx||1|has no GLX extension|no
noglx|-root|1|has no GLX extension|no
noglx|-window-id NOGLX_WINDOW|1|has no GLX extension|no
noglx|-window-id NOGLX_WINDOW_DEC|1|has no GLX extension|no
gl|-window-id INPUT_ONLY|1|OpenGL|yes
gl|-window-id INPUT_ONLY_DEC|1|OpenGL|yes
gl|-window-id DEPTH8|1|OpenGL|yes
gl|-window-id DEPTH8_DEC|1|OpenGL|yes
gl|-window-id DEPTH15|1|OpenGL|yes
gl|-window-id PIXMAP|1|no such window|no
gl|-window-id PIXMAP_DEC|1|no such window|no
gl8|-visual PSEUDO8|1|-visual 0x[0-9a-f]+: OpenGL cannot draw with this visual \(depth 8, PseudoColor\)$|yes
gl8|--visual PSEUDO8_DEC|1|-visual [0-9]+: OpenGL cannot draw with this visual|yes
gl8|-visual pseudocolor|1|-visual pseudocolor: no visual of this class on screen 1 that OpenGL can draw with$|no
gl|-visual SINGLE|1|-visual 0x[0-9a-f]+: OpenGL cannot draw with this visual \(depth 24, TrueColor, single-buffered\)$|yes
gl|-visual 0x3fffff0|1|-visual 0x3fffff0: no such visual on screen 0$|no
CASES

# Indirect GLX: Xvfb renders indirect contexts with the same Mesa, or answers
# with a context that draws nothing (as Debian 12's does). Its window is at
# the screen's corner, no window manager moves it.
indirect_settled() {
  running "$PID" || return 0
  shot root "$WORK/indirect.ppm" || return 1
  # Two visuals on the screen make xwd give 16 bits a colour; the probe reads 8.
  pnmcut -left 0 -top 0 -width 400 -height 300 <"$WORK/indirect.ppm" |
    pamdepth 255 >"$WORK/indirect-window.ppm"
  local g
  g=$(generation "$WORK/indirect-window.ppm")
  [ "${g:--1}" -ge 0 ]
}
start_xvfb 800x600x24 +iglx
LIBGL_ALWAYS_INDIRECT=1 start_orbitane orb-indirect -geometry 400x300+0+0
within "$NEVER_S" indirect_settled || true
if running "$PID"; then
  indirect_settled || fail "indirect GLX: neither drew a picture nor ended ($(head -c 300 "$WORK/orb-indirect.err"))"
  kill "$PID"
else
  wait_exit "$PID"
  check_end "indirect GLX" orb-indirect "$RC" 1 "OpenGL cannot draw with this indirect context"
fi

finish
