#!/usr/bin/env bash
# The program on Wayland, under headless sways at 1920x1080 (start_sway:
# pixman, no GPU), each run for SECONDS_CPU after 3 s of start-up. Pairs
# start just past the turn of a second, each program on a compositor or X
# server of its own, so that both draw the same scene. The frame shim counts
# the frames each program presents. Figures, % of one core unless said:
#   wayland_root_cpu, wayland_root_sway_cpu    -root and its sway, beside
#   x11_own_cpu, x11_own_xserver_cpu           an own X11 window of the same
#                                              size (-x11) and its Xvfb
#   wayland_root_fps, x11_own_fps              their frames a second
#   wayland_root_vs_x11_own                    (-root + sway) / (own + Xvfb)
#   wayland_hidden_cpu, wayland_hidden_frames  -root while a fullscreen window
#                                              (the program's own, on the same
#                                              sway) covers the output; frames
#                                              it presented meanwhile
#   wayland_kept_cpu, wayland_kept_sway_cpu    -root keeping its frames, as
#                                              built, beside
#   wayland_whole_cpu, wayland_whole_sway_cpu  the same code drawing every
#                                              frame whole
#   wayland_kept_fps, wayland_whole_fps        their frames a second
#   wayland_kept_vs_whole                      (kept + sway) / (whole + sway)
# The whole-frame program is this commit built from `git archive` with the
# backend's one line `o.keeps_frames = true;` (host/wayland/egl.cpp) made
# false, once per commit, in $BUILD/whole-frames-SHA.
cd "$(dirname "$0")/../.."
. bench/lib.sh

SIZE=1920x1080
KEEPS_LINE='o.keeps_frames = true;' # in host/wayland/egl.cpp: the one line the variant changes

# whole_frames_program: builds the whole-frame variant if need be; sets WHOLE_ORBITANE.
whole_frames_program() {
  local commit dir
  commit=$(git rev-parse --short HEAD)
  dir=$BUILD/whole-frames-$commit
  WHOLE_ORBITANE=$dir/build/orbitane
  git diff --quiet HEAD -- host hacks ||
    echo "   (host/ or hacks/ differ from HEAD: the variant is built from HEAD, the program from the tree)"
  [ -x "$WHOLE_ORBITANE" ] && return 0
  echo "== building the whole-frame variant of $commit"
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git archive HEAD | tar -x -C "$dir/src"
  local egl=$dir/src/host/wayland/egl.cpp
  [ "$(grep -cF "$KEEPS_LINE" "$egl")" = 1 ] ||
    fail "host/wayland/egl.cpp has no single line '$KEEPS_LINE' to turn off"
  sed -i "s/${KEEPS_LINE//./\\.}/${KEEPS_LINE/true/false}/" "$egl"
  grep -qF "${KEEPS_LINE/true/false}" "$egl" || fail "the variant still keeps its frames"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir/build" -j2 --target orbitane >/dev/null
}

# frames_of NAME: the frames the program called NAME here has presented so
# far, as the frame shim logs them (started with LD_PRELOAD=$FRAME_SHIM and
# ORBITANE_FRAME_TIMES_FILE=$TMP/frames.NAME); 0 before the first.
frames_of() { if [ -f "$TMP/frames.$1" ]; then wc -l <"$TMP/frames.$1"; else echo 0; fi; }

# measure VAR NAME:PID...: each process's share of one core over SECONDS_CPU,
# after 3 s of start-up, as "a b ..." in VAR in the order given; FRAMES[NAME]
# the frames it presented meanwhile and FPS[NAME] a second (0 for what
# presents none: a compositor, an X server). Fails if one of them ended.
declare -A FRAMES=() FPS=()
measure() {
  local var=$1 item names=() pids=() before=() t0 t1 i
  shift
  for item in "$@"; do
    names+=("${item%%:*}")
    pids+=("${item#*:}")
  done
  sleep 3 # past start-up
  still_running "${pids[@]}"
  for i in "${!names[@]}"; do before[i]=$(frames_of "${names[i]}"); done
  t0=$(cpu_sample "${pids[@]}")
  sleep "$SECONDS_CPU"
  t1=$(cpu_sample "${pids[@]}")
  still_running "${pids[@]}"
  printf -v "$var" %s "$(cpu_shares "$t0" "$t1")"
  for i in "${!names[@]}"; do
    FRAMES[${names[i]}]=$(($(frames_of "${names[i]}") - before[i]))
    FPS[${names[i]}]=$(awk -v n="${FRAMES[${names[i]}]}" -v a="${t0%% *}" -v b="${t1%% *}" \
      'BEGIN { printf "%.1f", n / (b - a) }')
  done
}

sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }

# -root on sway beside an own window on Xvfb.
root_beside_x11() {
  local root own xvfb shares cpu sway own_cpu x
  start_sway "$SIZE"
  start_xvfb "${SIZE}x24"
  xvfb=$XVFB_PID
  turn_of_second
  launch root env -u DISPLAY "${SWAY_ENV[@]}" LD_PRELOAD="$FRAME_SHIM" \
    ORBITANE_FRAME_TIMES_FILE="$TMP/frames.root" "$ORBITANE" -root
  launch own env DISPLAY="$DISPLAY" LD_PRELOAD="$FRAME_SHIM" \
    ORBITANE_FRAME_TIMES_FILE="$TMP/frames.own" "$ORBITANE" -x11 -geometry "$SIZE+0+0"
  measure shares root:"$root" sway:"$SWAY_PID" own:"$own" xvfb:"$xvfb"
  stop "$root" "$own" "$SWAY_PID"
  stop_xvfb "$xvfb"
  read -r cpu sway own_cpu x <<<"$shares"
  figure wayland_root_cpu "$cpu" % "-root on sway, $SIZE"
  figure wayland_root_sway_cpu "$sway" % "its sway"
  figure x11_own_cpu "$own_cpu" % "an own X11 window beside it, same scene"
  figure x11_own_xserver_cpu "$x" % "its Xvfb"
  figure wayland_root_fps "${FPS[root]}" "/s" "frames presented by -root"
  figure x11_own_fps "${FPS[own]}" "/s" "by the own X11 window"
  figure wayland_root_vs_x11_own "$(ratio "$(sum "$cpu" "$sway")" "$(sum "$own_cpu" "$x")")" x \
    "program + compositor against program + X server"
}

# -root under the program's own window made fullscreen on the same output.
hidden() {
  local root window id shares _
  start_sway "$SIZE"
  launch root env -u DISPLAY "${SWAY_ENV[@]}" LD_PRELOAD="$FRAME_SHIM" \
    ORBITANE_FRAME_TIMES_FILE="$TMP/frames.hidden" "$ORBITANE" -root
  for _ in $(seq 100); do
    [ "$(frames_of hidden)" = 0 ] || break
    sleep 0.1
  done
  [ "$(frames_of hidden)" -gt 0 ] || fail "-root presented no frame within 10 s"
  launch window env -u DISPLAY "${SWAY_ENV[@]}" "$ORBITANE"
  id=$(sway_window "$window")
  [ -n "$id" ] || fail "the program's own window did not appear on sway"
  bounded env "${SWAY_ENV[@]}" swaymsg "[con_id=$id] fullscreen enable" >/dev/null
  [ "$(bounded env "${SWAY_ENV[@]}" swaymsg -t get_tree |
    jq --argjson id "$id" 'first(.. | objects | select(.id? == $id) | .fullscreen_mode)')" = 1 ] ||
    fail "sway did not make the window fullscreen"
  measure shares hidden:"$root"
  stop "$root" "$window" "$SWAY_PID"
  figure wayland_hidden_cpu "$shares" % "-root under a fullscreen window, $SIZE"
  figure --zero-ok wayland_hidden_frames "${FRAMES[hidden]}" frames "presented meanwhile, in ${SECONDS_CPU} s"
}

# Kept frames against whole frames, each -root on a sway of its own.
kept_vs_whole() {
  local kept_env kept_sway kept whole shares kept_cpu kept_sway_cpu whole_cpu whole_sway_cpu
  start_sway "$SIZE"
  kept_env=("${SWAY_ENV[@]}")
  kept_sway=$SWAY_PID
  start_sway "$SIZE"
  turn_of_second
  launch kept env -u DISPLAY "${kept_env[@]}" LD_PRELOAD="$FRAME_SHIM" \
    ORBITANE_FRAME_TIMES_FILE="$TMP/frames.kept" "$ORBITANE" -root
  launch whole env -u DISPLAY "${SWAY_ENV[@]}" LD_PRELOAD="$FRAME_SHIM" \
    ORBITANE_FRAME_TIMES_FILE="$TMP/frames.whole" "$WHOLE_ORBITANE" -root
  measure shares kept:"$kept" kept_sway:"$kept_sway" whole:"$whole" whole_sway:"$SWAY_PID"
  stop "$kept" "$whole" "$kept_sway" "$SWAY_PID"
  read -r kept_cpu kept_sway_cpu whole_cpu whole_sway_cpu <<<"$shares"
  figure wayland_kept_cpu "$kept_cpu" % "-root on sway, $SIZE, frames kept (as built)"
  figure wayland_kept_sway_cpu "$kept_sway_cpu" % "its sway"
  figure wayland_whole_cpu "$whole_cpu" % "the same code drawing every frame whole, same scene"
  figure wayland_whole_sway_cpu "$whole_sway_cpu" % "its sway"
  figure wayland_kept_fps "${FPS[kept]}" "/s" "frames presented, kept"
  figure wayland_whole_fps "${FPS[whole]}" "/s" "frames presented, whole"
  figure wayland_kept_vs_whole "$(ratio "$(sum "$kept_cpu" "$kept_sway_cpu")" \
    "$(sum "$whole_cpu" "$whole_sway_cpu")")" x "program + compositor, kept against whole"
}

echo "== Wayland, headless sway (pixman) at $SIZE, ${SECONDS_CPU} s a run; $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
whole_frames_program # built before anything is measured
root_beside_x11
hidden
kept_vs_whole
