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
#   - a pixmap where a window id is expected.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT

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
within 30 test -s "$WORK/pixmap.out" || true
id[PIXMAP]=$(head -1 "$WORK/pixmap.out")

for k in "${!id[@]}"; do
  [ -n "${id[$k]}" ] || { fail "the helper made no $k"; finish; }
  id[${k}_DEC]=$((id[$k]))
done
# The depths are what makes these windows unusable; make sure they have them.
for k in DEPTH8 DEPTH15; do
  depth=$(xwininfo -id "${id[$k]}" | awk '/Depth:/ {print $2}')
  [ "$depth" = "${k#DEPTH}" ] || fail "$k: the helper's window has depth $depth"
done

# Columns: the server (gl or noglx), orbitane's arguments, the expected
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
  if [ "$server" = noglx ]; then export DISPLAY=$NOGLX; else export DISPLAY=$GL; fi
  read -ra argv <<<"$args"
  start_orbitane "$name" "${argv[@]}"
  wait_exit "$PID" 30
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
CASES

finish
