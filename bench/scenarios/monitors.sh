#!/usr/bin/env bash
# -root on two 1920x1080 monitors side by side (3840x1080) and on one, for
# SECONDS_CPU each: Xephyr with +xinerama, nested in Xvfb (start_xephyr_heads),
# so the X server figure is Xephyr's alone. Figures, % of one core:
# root_monitors<N>_cpu, xephyr_monitors<N>_cpu; root_monitors_ratio, two
# monitors' CPU per one's.
cd "$(dirname "$0")/../.."
. bench/lib.sh

echo "== -root on two 1920x1080 monitors side by side (3840x1080) and on one, for ${SECONDS_CPU} s"
for heads in "1920x1080 1920x1080" "1920x1080"; do
  read -ra monitors <<<"$heads"
  n=${#monitors[@]}
  start_xephyr_heads "${monitors[@]}"
  xephyr=$XVFB_PID
  glxinfo -B 2>/dev/null | grep -q "OpenGL renderer" || fail "no GLX on the nested server $DISPLAY"
  launch pid "$ORBITANE" -root
  sleep 3 # past start-up
  t0=$(cpu_sample "$pid" "$xephyr")
  sleep "$SECONDS_CPU"
  t1=$(cpu_sample "$pid" "$xephyr")
  stop "$pid"
  stop_xvfb "$xephyr"
  stop_xvfb "${XVFB_PIDS[-2]}" # the Xvfb it was nested in
  read -r cpu x < <(cpu_shares "$t0" "$t1")
  figure "root_monitors${n}_cpu" "$cpu" % "-root on $n monitor(s) of 1920x1080"
  figure "xephyr_monitors${n}_cpu" "$x" % "Xephyr, $n monitor(s)"
done
figure root_monitors_ratio "$(ratio "${FIGURES[root_monitors2_cpu]}" "${FIGURES[root_monitors1_cpu]}")" x \
  "two monitors' CPU per one's"
