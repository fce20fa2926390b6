#!/usr/bin/env bash
# What orbitane shows, read off screenshots of a real run: the escape-time
# picture first in its generation-0 colour all over the window, then laid out
# as the escape times of the region -2.1 .. 0.8 x -1.2 .. 1.2, and the snakes
# drawn over it.
#
# The screenshots are decoded with netpbm and judged by an awk program that
# knows the palette, the escape times (computed here in double precision) and
# where the camera puts the picture: the region is stretched over the scene
# rectangle (0, 0) .. (w, h), and the camera, 9 % closer than the default eye,
# makes that rectangle a little larger than the window, about the window's
# centre. Checks use only patches whose whole neighbourhood has one escape time,
# and a patch's majority colour, so that boundaries, filtering and the odd snake
# disk over a patch do not matter.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24

cat >"$WORK/analyse.awk" <<'AWK'
# Input: a plain PPM. mode=start: "BLANK", or "DRAWN dominant_index fraction
# other_palette_pixels off_palette_pixels cells_with_off_palette". mode=picture: "PICTURE g=.. checked=..
# matched=.. mismatched=.. covered=.. kinds=.." and detail lines.
function hsv(h, s, v,   V, sp, sn, f, p, q, t) {
  if (h == 1.0) h = 0
  V = v * 255
  R = G = B = int(V)
  if (s == 0.0) return
  sp = h * 360 / 60; sn = int(sp); f = sp - sn
  p = int((1 - s) * V); q = int((1 - s * f) * V); t = int((1 - (1 - f) * s) * V)
  if (sn == 0) { G = t; B = p }
  else if (sn == 1) { R = q; B = p }
  else if (sn == 2) { R = p; B = t }
  else if (sn == 3) { R = p; G = q }
  else if (sn == 4) { R = t; G = p }
  else if (sn == 5) { G = p; B = q }
}
function abs(x) { return x < 0 ? -x : x }
# Is the packed colour c within 2 of palette entry i in every channel?
function near(c, i) {
  return abs(int(c / 65536) - PR[i]) <= 2 && abs(int(c / 256) % 256 - PG[i]) <= 2 && abs(c % 256 - PB[i]) <= 2
}
# Nearest palette entry within 2 per channel, or -1; cached per colour.
function palidx(c,   i, best, d, bd) {
  if (c in CACHE) return CACHE[c]
  best = -1; bd = 1e9
  for (i = 0; i < 96; i++) if (near(c, i)) {
    d = abs(int(c / 65536) - PR[i]) + abs(int(c / 256) % 256 - PG[i]) + abs(c % 256 - PB[i])
    if (d < bd) { bd = d; best = i }
  }
  CACHE[c] = best
  return best
}
function esc(cr, ci,   zr, zi, n, t) {
  zr = cr; zi = ci
  for (n = 0; n < 96; n++) {
    if (zr * zr + zi * zi >= 25) return n
    t = zr * zr - zi * zi + cr; zi = 2 * zr * zi + ci; zr = t
  }
  return 96
}
# Parameter under a window pixel (x from the left, y from the top). The
# picture is mirrored about the real axis; escape times do not care.
function cre(x) { return -2.1 + (w / 2 + (x + 0.5 - w / 2) * K) * 2.9 / w }
function cim(y) { return -1.2 + (h / 2 - (y + 0.5 - h / 2) * K) * 2.4 / h }
function pxof(re) { return int(w / 2 + ((re + 2.1) * w / 2.9 - w / 2) / K) }
function pyof(im) { return int(h / 2 - ((im + 1.2) * h / 2.4 - h / 2) / K) }
# One escape time over the 9 x 9 neighbourhood of (x, y), or -1.
function uniform(x, y,   dx, dy, e, e0) {
  e0 = esc(cre(x), cim(y))
  for (dx = -4; dx <= 4; dx += 2) for (dy = -4; dy <= 4; dy += 2) {
    e = esc(cre(x + dx), cim(y + dy))
    if (e != e0) return -1
  }
  return e0
}
# Majority colour of the 5 x 5 patch at (x, y) into MAJ, its count returned.
function majority(x, y,   dx, dy, c, best, k) {
  delete CNT
  for (dx = -2; dx <= 2; dx++) for (dy = -2; dy <= 2; dy++) CNT[pix[(y + dy) * w + x + dx]]++
  best = 0
  for (k in CNT) if (CNT[k] > best) { best = CNT[k]; MAJ = k + 0 }
  return best
}
# Does the patch colour match palette entries e - 1 .. e + 1?
function matches(c, e,   i) {
  for (i = e - 1; i <= e + 1; i++) if (i >= 0 && i < 96 && near(c, i)) return 1
  return 0
}
BEGIN {
  pi = atan2(0, -1)
  for (i = 0; i < 96; i++) {
    ifrac = i / 96; a = (ifrac * 6) * pi
    hsv(1 - ifrac, 0.7 + 0.2 * sin(a), 0.4 + 0.2 * (1 - ifrac) * cos(a))
    PR[i] = R; PG[i] = G; PB[i] = B
  }
  if (PR[0] PG[0] PB[0] != "1534545" || PR[32] PG[32] PB[32] != "4040136" ||
      PR[64] PG[64] PB[64] != "3511935" || PR[95] PG[95] PB[95] != "1023834") {
    print "BADPALETTE"; bad = 1; exit
  }
  nt = 0; n = 0; have = 0
}
{
  for (i = 1; i <= NF; i++) {
    if ($i ~ /^#/) break
    if (nt < 4) { hdr[nt++] = $i; continue }
    v[have++] = $i + 0
    if (have == 3) { pix[n++] = v[0] * 65536 + v[1] * 256 + v[2]; have = 0 }
  }
}
END {
  if (bad) exit
  w = hdr[1] + 0; h = hdr[2] + 0
  if (n != w * h) { print "SHORT " n " of " w * h; exit }
  # Scene units per window pixel, relative to a picture that fills the window:
  # the projection of every reshape and the scene's camera (drop 0.09).
  zx = 0.4 * sqrt(w * w + 2 * h * h) - 0.5 * h
  K = (h / (2 * (3 * h - zx))) * ((1 - 0.09) * 3.5 * h - 0.5 * h) / (h / 2)

  if (mode == "start") {
    black = 0
    for (i = 0; i < n; i++) {
      c = pix[i]
      if (c == 0) { black++; continue }
      k = palidx(c)
      if (k >= 0) cnt[k]++
      else { off++; cells[int((i % w) * 8 / w) "," int(int(i / w) * 6 / h)] = 1 }
    }
    if (black > n / 2) { print "BLANK"; exit }
    dom = -1; best = 0; pal = 0
    for (k in cnt) {
      pal += cnt[k]
      if (cnt[k] > best) { best = cnt[k]; dom = k }
    }
    nc = 0
    for (k in cells) nc++
    printf "DRAWN %d %.4f %d %d %d\n", dom, best / n, pal - best, off + 0, nc
    exit
  }

  # mode == "picture": patches on a 20-pixel grid.
  m = 0
  for (y = 20; y <= h - 20; y += 20) for (x = 20; x <= w - 20; x += 20) {
    e = uniform(x, y)
    if (e < 0) continue
    mc = majority(x, y)
    if (mc < 13 || palidx(MAJ) < 0) { covered++; continue }
    PX[m] = x; PY[m] = y; E[m] = e; C[m] = MAJ; m++
  }
  # The current generation: the colour of the patches still inside.
  for (i = 0; i < m; i++) if (E[i] == 96) vote[palidx(C[i])]++
  g = -1; best = 0
  for (k in vote) if (vote[k] > best) { best = vote[k]; g = k + 0 }
  matched = 0; mism = 0
  for (i = 0; i < m; i++) {
    want = E[i] < g ? E[i] : g
    if (matches(C[i], want)) {
      matched++
      if (E[i] < g) kind[E[i]] = 1
    } else {
      mism++
      if (mism <= 5) printf "MISMATCH at %d,%d c=%.3f%+.3fi escape %d: shows entry %d, expected %d\n", PX[i], PY[i], cre(PX[i]), cim(PY[i]), E[i], palidx(C[i]), want
    }
  }
  kinds = 0
  for (k in kind) kinds++
  # The two probes: c = -2.05 (out after a few steps) and c = -0.1 (inside).
  for (p = 0; p < 2; p++) {
    re = p == 0 ? -2.05 : -0.1
    x = pxof(re); y = pyof(0)
    mc = majority(x, y)
    printf "PROBE %s at %d,%d: escape %d, shows entry %d (%d of 25 pixels)\n", re, x, y, esc(re, 0), palidx(MAJ), mc
  }
  printf "PICTURE g=%d checked=%d matched=%d mismatched=%d covered=%d kinds=%d\n", g, m, matched, mism, covered + 0, kinds
}
AWK

# shot WINDOW MODE: screenshot of WINDOW judged in MODE.
shot() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopnm -plain | awk -v mode="$2" -f "$WORK/analyse.awk"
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
  for i in $(seq 120); do
    first=$(shot "$win" start || true)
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
report=
for i in $(seq 90); do
  report=$(shot "$win" picture || true)
  g=$(sed -n 's/^PICTURE g=\(-\{0,1\}[0-9]*\) .*/\1/p' <<<"$report")
  [ -n "$g" ] && [ "$g" -ge 6 ] && break
  running "$PID" || break
  sleep 2
done
echo "$report"
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/$name.err"))"
line=$(grep '^PICTURE' <<<"$report" || true)
[ -n "$line" ] || { fail "no verdict on the picture: $report"; finish; }
eval "$(sed 's/^PICTURE //' <<<"$line")" # g= checked= matched= ...
[ "$g" -ge 6 ] || fail "the inside shows palette entry $g after three minutes, expected 6 or more"
[ "$matched" -ge 100 ] || fail "only $matched patches judged"
[ "$mismatched" -le $((matched / 100)) ] || fail "$mismatched patches show the wrong escape time"
# Patches in no palette colour: a snake's disk now and then, or the background
# where the picture does not reach the window's edges.
[ $((covered * 10)) -le "$checked" ] || fail "$covered patches show no palette colour"
[ "$kinds" -ge 3 ] || fail "only $kinds escape times seen"
# The probes, where no snake happens to cover them (those count as covered).
while read -r _ re _ _ _ e _ _ shown n _; do
  [ "${n:-0}" -ge 13 ] && [ "$shown" -ge 0 ] || continue
  case $re in
  -2.05) [ "$shown" -ge 0 ] && [ "$shown" -le 6 ] ||
    fail "c = -2.05 shows palette entry $shown, expected an early one (escape $e)" ;;
  -0.1) [ "$shown" -ge $((g - 1)) ] && [ "$shown" -le $((g + 1)) ] ||
    fail "c = -0.1 shows palette entry $shown, expected the current generation $g" ;;
  esac
done < <(grep '^PROBE' <<<"$report" | tr -d ',:()')

finish
