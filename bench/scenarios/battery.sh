#!/usr/bin/env bash
# -on-battery pause in a 1920x1080 window while a mock of UPower
# (python3-dbusmock's template, on a private bus standing for the system
# bus) says the machine runs on its battery: the whole process's share of
# one core over BATTERY_SECONDS once it has drawn its first frame and
# rested (cpu_on_battery), and how many frames it presented meanwhile.
cd "$(dirname "$0")/../.."
. bench/lib.sh

BATTERY_SECONDS=${BATTERY_SECONDS:-20}
bus="" upower="" pid="" # set by launch

# The process's run time so far, in nanoseconds, over its threads (schedstat):
# at rest it is well under a clock tick a second, which /proc/PID/stat counts.
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%d\n", ns }'; }
PYTHON=/usr/bin/python3 # the system's, where Debian's python3-dbusmock is

main_server
echo "== -on-battery pause at 1920x1080 on battery, ${BATTERY_SECONDS} s"
launch bus dbus-daemon --session --nofork --print-address=3 3>"$TMP/bus.address"
for _ in $(seq 100); do [ -s "$TMP/bus.address" ] && break; sleep 0.1; done
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$TMP/bus.address")
export DBUS_SYSTEM_BUS_ADDRESS
launch upower "$PYTHON" -m dbusmock --system --template upower -p '{"OnBattery": true}'
for _ in $(seq 100); do
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status org.freedesktop.UPower >/dev/null 2>&1 && break
  sleep 0.1
done
launch pid env ORBITANE_FRAME_TIMES_FILE="$TMP/frames" LD_PRELOAD="$FRAME_SHIM" \
  "$ORBITANE" -geometry 1920x1080+0+0 -on-battery pause
sleep 3 # past start-up: the first frame, then the rest
t0=$EPOCHREALTIME ns0=$(run_ns "$pid")
frames0=$(wc -l 2>/dev/null <"$TMP/frames" || echo 0)
sleep "$BATTERY_SECONDS"
t1=$EPOCHREALTIME ns1=$(run_ns "$pid")
frames1=$(wc -l 2>/dev/null <"$TMP/frames" || echo 0)
stop "$pid" "$upower" "$bus"
figure cpu_on_battery "$(awk -v a="$ns0" -v b="$ns1" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.3f", (b - a) / 1e9 / (t1 - t0) * 100 }')" % \
  "whole process, 1920x1080 window, -on-battery pause on battery, over ${BATTERY_SECONDS} s, $((frames1 - frames0)) frames presented"
finish
