#!/usr/bin/env bash
# What orbitane shows, read off screenshots of a real run: the escape-time
# picture first in its generation-0 colour all over the window, then laid out
# as the escape times of the region -2.1 .. 0.8 x -1.2 .. 1.2, and the snakes
# drawn over it.
#
# The screenshots are judged by the screenshot analyser ($SCENE_PROBE, modes
# start and picture), which knows the palette, the escape times (computed in
# double precision) and where the camera puts the picture: the region is
# stretched over the scene rectangle (0, 0) .. (w, h), and the camera, 9 %
# closer than the default eye, makes that rectangle a little larger than the
# window, about the window's centre. Checks use only patches whose whole
# neighbourhood has one escape time, and a patch's majority colour, so that
# boundaries, filtering and the odd snake disk over a patch do not matter.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers SCENE_PROBE
start_xvfb 800x600x24

# judge WINDOW MODE: a screenshot of WINDOW judged in MODE; fails without one.
judge() {
  shot "$1" "$WORK/judged.ppm" && "$SCENE_PROBE" "$2" "$WORK/judged.ppm"
}

# The first frame must be caught before the first generation is committed,
# 30 worker steps (about 1.5 s) after the first reshape. A machine too busy
# for that gets another run, up to three in all.
started=
for attempt in 1 2 3; do
  name=orb-picture-$attempt
  start_orbitane "$name" -geometry 640x480+0+0
  win=$(find_window "$name")
  [ -n "$win" ] || { fail "no window appeared ($(head -c 300 "$WORK/$name.err"))"; finish; }
  first=BLANK
  for _ in $(seq 120); do
    first=$(judge "$win" start || true)
    [ "${first%% *}" = DRAWN ] && break
    sleep 0.2
  done
  read -r state dom frac other off cells <<<"$first"
  if [ "$state" != DRAWN ]; then
    fail "attempt $attempt: nothing drawn within a minute ($first)"
  elif [ "$dom" -lt 0 ]; then
    fail "the first frame shows no palette colour over most of the window ($first)"
    finish
  elif [ "$dom" -gt 0 ]; then
    echo "attempt $attempt: first frame caught late (palette entry $dom), trying again" >&2
  else
    started=yes
    break
  fi
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
done
[ -n "$started" ] || { fail "never caught the first generation on screen"; finish; }

echo "first frame: palette entry $dom over $frac of the window, $other pixels in other palette" \
  "colours, $off pixels off the palette in $cells of 48 cells"
# Snakes moved by the worker before their first reshape keep vertices at the
# scene's origin for up to 30 moves, and their trails then fan out from the
# corner over a quarter of the window: hence "most", not "nearly all".
awk -v f="$frac" 'BEGIN { exit !(f > 0.6) }' || fail "colors[0] covers only $frac of the window"
[ "$other" -le 3000 ] || fail "$other pixels in palette colours of later generations"
[ "$off" -ge 500 ] || fail "only $off pixels off the palette: where are the snakes?"
[ "$cells" -ge 30 ] || fail "snakes in only $cells of 48 cells of the window"

# Wait for a few generations (one every 1.5 s or so), then judge the layout.
report='' g=-1 line=''
# grown: judges the window's picture; true once it shows generation 6.
grown() {
  report=$(judge "$win" picture || true)
  line=$(grep '^PICTURE' <<<"$report" || true)
  # PICTURE g=.. checked=.. matched=.. mismatched=.. covered=.. kinds=..
  IFS=' =' read -r _ _ g _ checked _ matched _ mismatched _ covered _ kinds <<<"$line"
  [ -n "$g" ] && [ "$g" -ge 6 ]
}
end=$((SECONDS + 180)) # a picture that does not grow never gets there; idle, it takes 9 s
until grown; do
  { [ "$SECONDS" -lt "$end" ] && running "$PID"; } || break
  sleep 2
done
echo "$report"
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/$name.err"))"
[ -n "$line" ] || { fail "no verdict on the picture: $report"; finish; }
[ "$g" -ge 6 ] || fail "the inside shows palette entry $g after three minutes, expected 6 or more"
[ "$matched" -ge 100 ] || fail "only $matched patches judged"
[ "$mismatched" -le $((matched / 100)) ] || fail "$mismatched patches show the wrong escape time"
# Patches in no palette colour: a snake's disk now and then, or the background
# where the picture does not reach the window's edges.
[ $((covered * 10)) -le "$checked" ] || fail "$covered patches show no palette colour"
[ "$kinds" -ge 3 ] || fail "only $kinds escape times seen"
# The probes, where no snake happens to cover them (those count as covered).
while read -r _ re _ _ _ e _ _ shown n _; do
  if [ "${n:-0}" -lt 13 ] || [ "$shown" -lt 0 ]; then continue; fi
  case $re in
  -2.05) { [ "$shown" -ge 0 ] && [ "$shown" -le 6 ]; } ||
    fail "c = -2.05 shows palette entry $shown, expected an early one (escape $e)" ;;
  -0.1) { [ "$shown" -ge $((g - 1)) ] && [ "$shown" -le $((g + 1)) ]; } ||
    fail "c = -0.1 shows palette entry $shown, expected the current generation $g" ;;
  esac
done < <(grep '^PROBE' <<<"$report" | tr -d ',:()')

finish
