#!/usr/bin/env bash
# -root on a screen of several monitors: one scene per monitor, each as if
# drawn in a window of the monitor's size, and the monitors followed while
# running.
#
# Xephyr, nested in an Xvfb, gives the monitors: with several screens and
# +xinerama it joins them side by side into one root, and then its RandR
# reports one monitor for them all while Xinerama reports each head; on one
# screen it takes monitors set and deleted with xrandr while running.
# A screenshot of the root is cut into the monitors, and each piece judged by
# the screenshot analyser: the escape-time picture laid out for the
# monitor's size, the snakes over the first frames (which show the first
# generation's colour alone), and the roses of the scene made for that
# monitor. The scenes are made in turn from the one engine, seeded by
# -seed, so the roses of the second monitor are not
# those of the first. MONITORS_SHOTS=DIR keeps a PNG of each layout there.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers SCENE_PROBE

# start_xephyr SCREEN...: the screens side by side (start_xephyr_heads), and
# GLX on them.
start_xephyr() {
  start_xephyr_heads "$@" || return 1
  glxinfo -B 2>/dev/null | grep -q '^direct rendering' || { echo "no GLX on Xephyr" >&2; return 1; }
}

# crop SHOT RECT OUT: the monitor RECT (WxH+X+Y) of a root screenshot, at 8
# bits a channel (Xephyr's screenshots come with 16).
crop() {
  local size=${2%%+*} at=${2#*+}
  pamcut -left "${at%+*}" -top "${at#*+}" -width "${size%x*}" -height "${size#*x}" <"$1" |
    pamdepth 255 >"$3"
}

# rose_shots NAME: screenshots of the root a second apart, each cut at once
# into the monitors of rects ($WORK/NAME-I.K.ppm for monitor K), twenty and
# more until every monitor has shown generation ROSES_GROWN_GENERATION.
# Sets SHOT_IDS to the I of each screenshot taken, TRIED to the number tried
# and LOW to the lowest last generation of a monitor.
rose_shots() {
  local i=0 k g cut end=$((SECONDS + 180)) # a stalled scene never gets there; idle, it takes 18 s
  SHOT_IDS=() TRIED=0 LOW=-1
  while [ "$SECONDS" -lt "$end" ]; do
    TRIED=$((TRIED + 1))
    if shot root "$WORK/$1-last.ppm"; then
      i=$((i + 1)) cut=yes LOW=
      for k in "${!rects[@]}"; do
        crop "$WORK/$1-last.ppm" "${rects[k]}" "$WORK/$1-$i.$k.ppm" || cut=
        g=$(generation "$WORK/$1-$i.$k.ppm")
        if [ -z "$LOW" ] || [ "${g:--1}" -lt "$LOW" ]; then LOW=${g:--1}; fi
      done
      if [ -n "$cut" ]; then SHOT_IDS+=("$i"); fi
      [ "${#SHOT_IDS[@]}" -ge 20 ] && [ "$LOW" -ge "$ROSES_GROWN_GENERATION" ] && return 0
    fi
    running "$PID" || return 0
    sleep 1
  done
}

# check_picture WHAT PIECE: the piece of a screenshot is filled with the
# picture, laid out for the piece's size; sets G to the generation shown.
check_picture() {
  local what=$1 report line g matched mismatched
  G=-1
  read -r w h lit <<<"$("$SCENE_PROBE" stats "$2")"
  [ $((lit * 10)) -ge $((w * h * 9)) ] || fail "$what: only $lit of $((w * h)) pixels lit"
  report=$("$SCENE_PROBE" picture "$2" || true)
  line=$(grep '^PICTURE' <<<"$report" || true)
  [ -n "$line" ] || { fail "$what: no verdict on the picture: $report"; return 0; }
  # PICTURE g=.. checked=.. matched=.. mismatched=.. covered=.. kinds=..
  IFS=' =' read -r _ _ g _ _ _ matched _ mismatched _ <<<"$line"
  [ "$matched" -ge 40 ] || fail "$what: only $matched patches judged ($line)"
  [ "$mismatched" -le $((matched / 50)) ] ||
    fail "$what: $mismatched of $matched patches show the wrong escape time for this size ($line)"
  G=$g
}

# wait_generation WHAT SHOT RECT G: waits up to a minute for the monitor to
# show generation G or later; leaves the last screenshot in SHOT.
wait_generation() {
  local g='' end=$((SECONDS + 60)) # a scene that is not drawn never gets there; idle, it takes 3 s
  while [ "$SECONDS" -lt "$end" ]; do
    if shot root "$2"; then
      crop "$2" "$3" "$WORK/piece.ppm"
      g=$(generation "$WORK/piece.ppm")
      [ -n "$g" ] && [ "$g" -ge "$4" ] && return 0
    fi
    running "$PID" || break
    sleep 1
  done
  fail "$1: generation $4 not shown within a minute (last: ${g:-no picture})"
}

keep_png() {
  [ -n "${MONITORS_SHOTS:-}" ] || return 0
  mkdir -p "$MONITORS_SHOTS"
  pnmtopng <"$1" >"$MONITORS_SHOTS/monitors-$2.png"
}

# The layouts: name, Xephyr's screens, the monitors (WxH+X+Y).
layouts=(
  "one       800x600         800x600+0+0"
  "same      640x480,640x480 640x480+0+0,640x480+640+0"
  "different 800x600,640x480 800x600+0+0,640x480+800+0"
)
for row in "${layouts[@]}"; do
  read -r name screens monitors <<<"$row"
  IFS=, read -r -a rects <<<"$monitors"
  IFS=, read -r -a heads <<<"$screens"
  start_xephyr "${heads[@]}" || { fail "$name: no Xephyr with GLX"; continue; }

  # The first frames show the first generation's colour all over each
  # monitor, with the snakes over it; caught too late, the run starts again.
  caught=
  for attempt in 1 2 3; do
    seed=$(date +%s)
    start_orbitane "orb-$name" -root -seed "$seed"
    for i in $(seq 100); do
      verdicts=()
      if shot root "$WORK/first.ppm"; then
        for k in "${!rects[@]}"; do
          crop "$WORK/first.ppm" "${rects[k]}" "$WORK/piece.ppm"
          verdicts+=("$("$SCENE_PROBE" start "$WORK/piece.ppm")")
        done
      fi
      [[ ${#verdicts[@]} -gt 0 && ! " ${verdicts[*]%% *}" =~ " BLANK" ]] && break
      running "$PID" || break
      sleep 0.2
    done
    late=
    for k in "${!rects[@]}"; do
      read -r state dom frac other off cells <<<"${verdicts[k]:-BLANK}"
      [ "$state" = DRAWN ] && [ "$dom" -gt 0 ] && late=yes
    done
    [ -z "$late" ] && { caught=yes; break; }
    echo "$name: attempt $attempt caught the first frames late (${verdicts[*]}), again" >&2
    kill "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
  done
  [ -n "$caught" ] || fail "$name: never caught the first generation on screen"
  for k in "${!rects[@]}"; do
    read -r state dom frac other off cells <<<"${verdicts[k]:-BLANK}"
    what="$name, monitor ${rects[k]}"
    echo "$what: first frame $state $dom $frac $other $off $cells"
    [ "$state" = DRAWN ] || { fail "$what: nothing drawn"; continue; }
    awk -v f="$frac" 'BEGIN { exit !(f > 0.6) }' || fail "$what: colors[0] covers only $frac"
    [ "$off" -ge 300 ] || fail "$what: only $off pixels off the palette: where are the snakes?"
    [ "$cells" -ge 24 ] || fail "$what: snakes in only $cells of 48 cells"
  done

  # Until every rose has had its time: each monitor's own roses, where its
  # size puts them, and the picture laid out for its size.
  t0=$SECONDS
  rose_shots "$name"
  running "$PID" || { fail "$name: orbitane ended ($(head -c 300 "$WORK/orb-$name.err"))"; }
  [ $((${#SHOT_IDS[@]} * 4)) -ge $((TRIED * 3)) ] || fail "$name: only ${#SHOT_IDS[@]} of $TRIED screenshots"
  [ "$LOW" -ge "$ROSES_GROWN_GENERATION" ] ||
    fail "$name: a monitor shows generation $LOW after ${#SHOT_IDS[@]} screenshots, not $ROSES_GROWN_GENERATION"
  echo "$name: ${#SHOT_IDS[@]} screenshots in $((SECONDS - t0)) s, up to generation $LOW"
  for k in "${!rects[@]}"; do
    what="$name, monitor ${rects[k]}"
    pieces=("${SHOT_IDS[@]/#/$WORK/$name-}")
    pieces=("${pieces[@]/%/.$k.ppm}")
    read -r _ nroses share < <("$SCENE_PROBE" roses-of "$k" "$seed" "$seed" "${pieces[@]}")
    echo "$what: scene $k has $nroses roses, best shown share $share"
    awk -v b="$share" 'BEGIN { exit !(b >= 0.25) }' ||
      fail "$what: no rose of scene $k shows along its orbit (best share $share)"
    check_picture "$what" "${pieces[-1]}"
    echo "$what: picture of generation $G laid out for ${rects[k]%%+*}"
  done
  keep_png "$WORK/$name-last.ppm" "$name"
  [ ! -s "$WORK/orb-$name.err" ] || fail "$name: said $(head -c 300 "$WORK/orb-$name.err")"
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  stop_all_xvfb
done

# Followed while running: one screen, whose monitors xrandr sets and deletes.
# It starts with one monitor on the left half, the output's own monitor
# replaced. Each step: the command, the monitors that must show a picture of
# their size, the rectangle that must show nothing moving (no monitor).
start_xephyr 1280x480 || { fail "follow: no Xephyr with GLX"; finish; }
left="--setmonitor L 640/170x480/127+0+0 default"
right="--setmonitor R 640/170x480/127+640+0 none"
read -ra words <<<"$left"
xrandr "${words[@]}" >/dev/null 2>&1 || fail "xrandr $left failed"
start_orbitane orb-follow -root
steps=(
  "start|640x480+0+0|640x480+640+0"
  "$right|640x480+0+0,640x480+640+0|"
  "--delmonitor R|640x480+0+0|640x480+640+0"
  "$right|640x480+0+0,640x480+640+0|"
  "--delmonitor R --setmonitor R 480/127x360/95+640+0 none|640x480+0+0,480x360+640+0|"
)
gone_at=
for step in "${steps[@]}"; do
  IFS='|' read -r command shown still <<<"$step"
  if [ "$command" != start ]; then
    read -ra words <<<"$command"
    xrandr "${words[@]}" >/dev/null 2>&1 || fail "xrandr $command failed"
  fi
  IFS=, read -r -a rects <<<"$shown"
  # Generation 2 at least, so that the layout shows.
  for rect in "${rects[@]}"; do
    wait_generation "follow, $command, monitor $rect" "$WORK/follow.ppm" "$rect" 2
  done
  for rect in "${rects[@]}"; do
    crop "$WORK/follow.ppm" "$rect" "$WORK/piece.ppm"
    check_picture "follow, $command, monitor $rect" "$WORK/piece.ppm"
    echo "follow, $command: monitor $rect shows generation $G"
    [ "${rect#*+}" = 640+0 ] || continue
    # The monitor that comes back gets its scene back, which kept its pace:
    # a new scene would start again from the first generation.
    if [ -n "$gone_at" ] && [ "$G" -lt "$gone_at" ]; then
      fail "follow, $command: generation $G on the monitor that came back, $gone_at when it went"
    fi
    last_right=$G
  done
  if [ -n "$still" ]; then
    [ "$command" = start ] || gone_at=$last_right
    sleep 1
    crop "$WORK/follow.ppm" "$still" "$WORK/before.ppm"
    shot root "$WORK/later.ppm" && crop "$WORK/later.ppm" "$still" "$WORK/after.ppm"
    n=$("$SCENE_PROBE" diff "$WORK/before.ppm" "$WORK/after.ppm")
    [ "$n" -eq 0 ] || fail "follow, $command: $n pixels changed where no monitor is"
  fi
  [ "$command" = "$right" ] && [ -z "$gone_at" ] && keep_png "$WORK/follow.ppm" added
  [ "$command" = --delmonitor\ R ] && keep_png "$WORK/follow.ppm" removed
  running "$PID" || { fail "follow, $command: orbitane ended ($(head -c 300 "$WORK/orb-follow.err"))"; break; }
done
keep_png "$WORK/follow.ppm" resized
[ ! -s "$WORK/orb-follow.err" ] || fail "follow: said $(head -c 300 "$WORK/orb-follow.err")"
finish
