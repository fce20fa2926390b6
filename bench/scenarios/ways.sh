#!/usr/bin/env bash
# Each way of drawing beside the program in its own window: on the root
# window (-root) and in another client's window (borrowed), at 1920x1080 and
# 3840x2160, each program on a server of its own whose screen is that size,
# both started just past the turn of a second so that they draw the same
# scene, for SECONDS_CPU. Figures, % of one core:
#   <way>_cpu_<size>, <way>_xserver_<size>          the way and its server
#   <way>_own_cpu_<size>, <way>_own_xserver_<size>  its own window beside it
#   <way>_ratio_<size>                              the way's CPU per own window's
cd "$(dirname "$0")/../.."
. bench/lib.sh

# ways_pair SIZE WAY: the figures of one pair.
ways_pair() {
  local size=$1 way=$2 args own_pid pid client id t0 t1 own own_x cpu x
  pair_servers "$size"
  case $way in
  root) args=(-root) ;;
  borrowed)
    DISPLAY=${PAIR_DISPLAYS[1]} borrowed_window "$size" client id
    args=(-window-id "$id")
    ;;
  esac
  turn_of_second
  launch own_pid env DISPLAY="${PAIR_DISPLAYS[0]}" "$ORBITANE" -geometry "$size+0+0"
  launch pid env DISPLAY="${PAIR_DISPLAYS[1]}" "$ORBITANE" "${args[@]}"
  sleep 3 # past start-up
  t0=$(cpu_sample "$own_pid" "${PAIR_PIDS[0]}" "$pid" "${PAIR_PIDS[1]}")
  sleep "$SECONDS_CPU"
  t1=$(cpu_sample "$own_pid" "${PAIR_PIDS[0]}" "$pid" "${PAIR_PIDS[1]}")
  stop "$pid" "$own_pid" ${client:+"$client"}
  stop_pair_servers
  read -r own own_x cpu x < <(cpu_shares "$t0" "$t1")
  figure "${way}_cpu_$size" "$cpu" % "the whole process"
  figure "${way}_xserver_$size" "$x" % "its X server"
  figure "${way}_own_cpu_$size" "$own" % "the program in its own window beside it, same scene"
  figure "${way}_own_xserver_$size" "$own_x" % "that one's X server"
  figure "${way}_ratio_$size" "$(ratio "$cpu" "$own")" x "of the own window's CPU"
}

echo "== the whole process and its X server for ${SECONDS_CPU} s, each way of drawing beside an own"
echo "   window on the same scene, on screens of that size"
for size in 1920x1080 3840x2160; do
  for way in root borrowed; do ways_pair "$size" "$way"; done
done
