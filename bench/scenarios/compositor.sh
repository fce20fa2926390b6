#!/usr/bin/env bash
# Covered places under a compositing manager, where the X server tells no
# window that it is covered: the whole process for SECONDS_CPU at the
# default delay, its own 1920x1080 window covered by another client's window
# of the same size, and -root under a window as large as the screen. Each
# case runs twice side by side, started in the same second on servers of
# their own: under picom (its xrender, then its glx backend) and without a
# compositor. Figures:
#   cpu_picom_<backend>_<case>   CPU of all threads under picom, % of one core
#   cpu_plain_<backend>_<case>   the same case beside it, without a compositor
# (<case>: own_covered or root_covered). picom's own CPU is not counted.
cd "$(dirname "$0")/../.."
. bench/lib.sh

command -v picom >/dev/null || fail "picom is missing (tools/lib.sh installs it)"
lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# cover_run BACKEND CASE: the two figures of one case.
cover_run() {
  local backend=$1 case=$2 args=(-geometry 1920x1080+0+0) i cm pids=() covers=() cover before after
  [ "$case" = root_covered ] && args=(-root)
  pair_servers 1920x1080
  DISPLAY=${PAIR_DISPLAYS[0]} launch cm picom --backend "$backend" --config /dev/null
  for _ in $(seq 100); do
    DISPLAY=${PAIR_DISPLAYS[0]} xwininfo -root -tree 2>/dev/null | grep -q '"picom"' && break
    sleep 0.1
  done
  turn_of_second
  for i in 0 1; do
    DISPLAY=${PAIR_DISPLAYS[$i]} launch "pid$i" env ORBITANE_FRAME_TIMES_FILE="$TMP/frames.$backend.$case.$i" \
      LD_PRELOAD="$FRAME_SHIM" "$ORBITANE" "${args[@]}"
  done
  pids=("$pid0" "$pid1")
  sleep 3 # past start-up: the scene is built and drawn
  for i in 0 1; do
    DISPLAY=${PAIR_DISPLAYS[$i]} borrowed_window 1920x1080 cover
    covers+=("$cover")
  done
  sleep 1
  local f0 f1
  f0=$(lines "$TMP/frames.$backend.$case.0")
  f1=$(lines "$TMP/frames.$backend.$case.1")
  before=$(cpu_sample "${pids[@]}")
  sleep "$SECONDS_CPU"
  after=$(cpu_sample "${pids[@]}")
  f0=$(($(lines "$TMP/frames.$backend.$case.0") - f0))
  f1=$(($(lines "$TMP/frames.$backend.$case.1") - f1))
  DISPLAY=${PAIR_DISPLAYS[0]} xwininfo -root -tree 2>/dev/null | grep -q '"picom"' ||
    fail "$backend $case: picom did not run throughout"
  stop "${pids[@]}" "${covers[@]}" "$cm"
  stop_pair_servers
  read -r c0 c1 < <(cpu_shares "$before" "$after")
  figure --zero-ok "cpu_picom_${backend}_${case}" "$c0" % "of one core; $f0 frames in ${SECONDS_CPU} s"
  figure --zero-ok "cpu_plain_${backend}_${case}" "$c1" % \
    "the same beside it without a compositor; $f1 frames in ${SECONDS_CPU} s"
}

main_server
echo "== covered under picom and beside it without, ${SECONDS_CPU} s each, 1920x1080"
for backend in xrender glx; do
  for case in own_covered root_covered; do cover_run "$backend" "$case"; done
done
echo "   (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
