#!/usr/bin/env bash
# The whole scene in a real run, from screenshots: the picture builds up, the
# snakes move, the roses are drawn where the run's random numbers put them; a
# burst of resizes rescales everything and the program keeps running; q quits
# with status 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers SCENE_PROBE
start_xvfb 800x600x24

# -seed makes the run's random numbers known, for the roses below.
seed=$(date +%s)
start_orbitane orb-scene -geometry 640x480+0+0 -seed "$seed"
W=$(find_window orb-scene)
[ -n "$W" ] || { fail "no window appeared ($(head -c 300 "$WORK/orb-scene.err"))"; finish; }
wait_drawn "$W" || fail "the window stayed black"

# Screenshots one a second: twenty, and more until the picture shows
# generation ROSES_GROWN_GENERATION, by when every rose has had its time
# (lib.sh). Meanwhile the inside of the set (at -0.1 + 0i) shows the
# generations committed one after another, a new colour every 1.5 s or so.
shots=()
changes=0 last='' g=-1 tried=0 t0=$SECONDS
end=$((t0 + 180)) # a stalled scene never gets there; idle, it takes 18 s
while [ "$SECONDS" -lt "$end" ]; do
  tried=$((tried + 1))
  f="$WORK/shot$tried.ppm"
  if shot "$W" "$f"; then
    shots+=("$f")
    inside=$("$SCENE_PROBE" at -0.1 0 "$f")
    [ "$inside" = "$last" ] || changes=$((changes + 1))
    last=$inside
    g=$(generation "$f")
  fi
  [ "${#shots[@]}" -ge 20 ] && [ "${g:--1}" -ge "$ROSES_GROWN_GENERATION" ] && break
  running "$PID" || break
  sleep 1
done
running "$PID" || { fail "orbitane ended ($(head -c 300 "$WORK/orb-scene.err"))"; finish; }
[ "${#shots[@]}" -ge $((tried * 3 / 4)) ] || fail "only ${#shots[@]} of $tried screenshots could be taken"
[ "${g:--1}" -ge "$ROSES_GROWN_GENERATION" ] ||
  fail "the picture shows generation $g after ${#shots[@]} screenshots, not $ROSES_GROWN_GENERATION"

read -r sw sh lit <<<"$("$SCENE_PROBE" stats "${shots[0]}")"
[ "$sw $sh" = "640 480" ] || fail "screenshot is ${sw}x$sh, expected 640x480"
[ "$lit" -ge $((640 * 480 * 9 / 10)) ] || fail "only $lit pixels lit in the first screenshot"

# The picture builds up.
echo "picture: $changes colours in turn inside the set in ${#shots[@]} screenshots," \
  "$((SECONDS - t0)) s, generation $g"
[ "$changes" -ge 4 ] || fail "the inside of the set took only $changes colours in ${#shots[@]} screenshots"

# Something moves from one second to the next, late in the run too.
moving=0
for k in $(seq 10 $((${#shots[@]} - 1))); do
  n=$("$SCENE_PROBE" diff "${shots[k - 1]}" "${shots[k]}")
  [ "$n" -ge 200 ] && moving=$((moving + 1))
done
[ "$moving" -ge 5 ] || fail "hardly anything moves in the second half of the run ($moving of $((${#shots[@]} - 10)) pairs)"

# The roses: replaying the construction's draws for the run's seed gives its
# roses' orbits and colours; one of them must be on the screen in its own
# colour along a good part of its orbit.
read -r _ nroses share < <("$SCENE_PROBE" roses "$seed" "$seed" "${shots[@]}")
echo "seed $seed: $nroses roses, best shown share $share"
awk -v b="$share" 'BEGIN { exit !(b >= 0.25) }' ||
  fail "no rose of this run's seed shows along its orbit (best share $share)"

# A burst of resizes, down to tiny and back; the program must keep running
# and keep drawing at each new size.
for size in 400x300 1x1 2x3 700x500 16x16 640x480 300x600 800x200 5x400 320x240 \
  1x1 799x599 123x77 600x450 50x50 640x1 1x480 410x310 200x200 400x300; do
  xdotool windowsize "$W" "${size%x*}" "${size#*x}" 2>/dev/null || fail "xdotool could not resize to $size"
  sleep 0.1
  running "$PID" || { fail "orbitane ended while resizing to $size ($(head -c 300 "$WORK/orb-scene.err"))"; finish; }
done
sleep 2
running "$PID" || { fail "orbitane ended after the resizes"; finish; }
f="$WORK/small.ppm"
filled() {
  shot "$W" "$f" || true
  read -r sw sh lit <<<"$("$SCENE_PROBE" stats "$f")"
  [ "$sw $sh" = "400 300" ] && [ "$lit" -ge $((400 * 300 * 9 / 10)) ]
}
within 60 filled || fail "after the resizes: ${sw}x$sh with $lit pixels lit, expected 400x300 filled"
# Rescaled: things still move, and the roses are where the new size puts them.
small=()
for i in $(seq 10); do
  f="$WORK/small$i.ppm"
  shot "$W" "$f" && small+=("$f")
  sleep 1
done
# Any two screenshots in turn: a busy machine may present no new frame in a second.
n=0
for k in $(seq 1 $((${#small[@]} - 1))); do
  d=$("$SCENE_PROBE" diff "${small[k - 1]}" "${small[k]}")
  [ "$d" -le "$n" ] || n=$d
done
[ "$n" -ge 50 ] || fail "nothing moves after the resizes (at most $n pixels changed in a second)"
read -r _ _ share < <("$SCENE_PROBE" roses "$seed" "$seed" "${small[@]}")
echo "after the resizes: best shown share $share"
awk -v b="$share" 'BEGIN { exit !(b >= 0.2) }' ||
  fail "after the resizes the roses are not where 400x300 puts them (share $share)"

xdotool key --window "$W" q 2>/dev/null || true # gone before the key is released
wait_exit "$PID"
[ "$RC" = 0 ] || fail "q: expected exit status 0, got $RC ($(head -c 300 "$WORK/orb-scene.err"))"
finish
