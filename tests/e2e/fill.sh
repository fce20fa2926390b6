#!/usr/bin/env bash
# -fill: the picture reaches every edge of a 1920x1080 window, in every
# screenshot over half a minute, where the default framing leaves a black
# frame (33 columns left and right, 19 rows above and below). The edges of
# the region lie outside the Mandelbrot set, so the picture is lit there.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers SCENE_PROBE
start_xvfb 1920x1080x24

# edge_lit SHOT LEFT TOP WIDTH HEIGHT: the share (0-1) of that strip of SHOT
# brighter than 4 % grey.
edge_lit() {
  pnmcut -left "$2" -top "$3" -width "$4" -height "$5" <"$1" | ppmtopgm |
    pamthreshold -simple -threshold 0.04 2>/dev/null | pamsumm -mean -brief
}

# Each case: its name, the options, and whether the picture must reach every
# edge (else the strips two pixels in must be black: the frame).
cases=(
  "fill    yes -fill"
  "framed  no"
)
edges=("left 0 0 2 1080" "right 1918 0 2 1080" "top 0 0 1920 2" "bottom 0 1078 1920 2")
for row in "${cases[@]}"; do
  read -r name reach args <<<"$row"
  # shellcheck disable=SC2086 # the options are words
  start_orbitane "orb-$name" -geometry 1920x1080+0+0 -seed 1 $args
  W=$(find_window "orb-$name")
  [ -n "$W" ] || { fail "$name: no window appeared ($(head -c 300 "$WORK/orb-$name.err"))"; continue; }
  wait_drawn "$W" || fail "$name: the window stayed black"
  # Screenshots two seconds apart over 24 s and more; the least lit share of
  # each edge over all of them.
  declare -A least=()
  shots=0 end=$((SECONDS + 24))
  while { [ "$SECONDS" -lt "$end" ] || [ "$shots" -lt 10 ]; } && running "$PID"; do
    if shot "$W" "$WORK/$name.ppm"; then
      shots=$((shots + 1))
      for e in "${edges[@]}"; do
        read -r edge l t w h <<<"$e"
        s=$(edge_lit "$WORK/$name.ppm" "$l" "$t" "$w" "$h")
        if [ -z "${least[$edge]:-}" ] || awk -v a="$s" -v b="${least[$edge]}" 'BEGIN { exit !(a < b) }'; then
          least[$edge]=$s
        fi
      done
    fi
    sleep 2
  done
  running "$PID" || fail "$name: orbitane ended ($(head -c 300 "$WORK/orb-$name.err"))"
  for e in "${edges[@]}"; do
    read -r edge _ <<<"$e"
    s=${least[$edge]:-0}
    echo "$name: $edge edge: at least $s of it lit in $shots screenshots"
    if [ "$reach" = yes ]; then
      awk -v s="$s" 'BEGIN { exit !(s >= 0.9) }' || fail "$name: the $edge edge is only $s lit"
    else
      awk -v s="$s" 'BEGIN { exit !(s <= 0.05) }' || fail "$name: no frame at the $edge edge ($s lit)"
    fi
  done
  unset least
  stop_timed "$PID" TERM
  check_stop "$name" "orb-$name"
done
finish
