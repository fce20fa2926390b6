#!/usr/bin/env bash
# -on-battery pause against mocks of UPower and the power profiles daemon
# (python3-dbusmock's templates) on a private bus, switched while running:
# on battery, or in the power-saver profile, no frame is drawn; back on
# mains, or in another profile, frames come again; started on battery, it
# draws its first frame and rests. -on-battery run keeps
# drawing on battery, and without a system bus it runs and says nothing.
# Frames are counted by the frame shim (one line per frame presented).
# The CPU a resting program takes is a benchmark figure (bench/scenarios).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers FRAME_TIMES_LIB
# The system's Python, where Debian's python3-dbusmock is.
PYTHON=/usr/bin/python3
"$PYTHON" -c 'import dbusmock' 2>/dev/null || { echo "python3-dbusmock is missing (tools/lib.sh installs it)" >&2; exit 1; }
start_xvfb 800x600x24

# The private bus, standing for the system bus.
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus.address" 2>/dev/null &
CLEANUP_PIDS+=("$!")
within "$NEVER_S" test -s "$WORK/bus.address" || { fail "no private bus"; finish; }
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$WORK/bus.address")
export DBUS_SYSTEM_BUS_ADDRESS
"$PYTHON" -m dbusmock --system --template upower -p '{"OnBattery": false}' >"$WORK/upower.log" 2>&1 &
CLEANUP_PIDS+=("$!")
"$PYTHON" -m dbusmock --system --template power_profiles_daemon >"$WORK/profiles.log" 2>&1 &
CLEANUP_PIDS+=("$!")
on_bus() { busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" "$@"; }
mocked() { on_bus status org.freedesktop.UPower >/dev/null 2>&1 && on_bus status net.hadess.PowerProfiles >/dev/null 2>&1; }
within "$NEVER_S" mocked || { fail "the mocks did not come on the bus"; finish; }
# set_power SERVICE PATH PROPERTY TYPE VALUE: as the daemon does when the power changes.
set_power() {
  X_WAIT_S=$NEVER_S on_bus call "$1" "$2" org.freedesktop.DBus.Properties Set ssv "$1" "$3" "$4" "$5"
}
battery() { set_power org.freedesktop.UPower /org/freedesktop/UPower OnBattery b "$1"; }
profile() { set_power net.hadess.PowerProfiles /net/hadess/PowerProfiles ActiveProfile s "$1"; }

# frames NAME: the frames orbitane, run as NAME under the shim, has presented so far.
frames() { [ -s "$WORK/$1.frames" ] && wc -l <"$WORK/$1.frames" || echo 0; }
# more_frames NAME N: more than N frames presented.
more_frames() { [ "$(frames "$1")" -gt "$2" ]; }
# stopped NAME: no frame presented for two seconds.
stopped() {
  local n
  n=$(frames "$1")
  sleep 2
  [ "$(frames "$1")" = "$n" ]
}
# start_counted NAME ARGS...: orbitane under the frame shim.
start_counted() {
  LD_PRELOAD=$FRAME_TIMES_LIB ORBITANE_FRAME_TIMES_FILE=$WORK/$1.frames start_orbitane "$@"
}
# resumes WHAT NAME: after the switch just made, a frame comes; says how soon.
resumes() {
  local n t0
  n=$(frames "$2") t0=$EPOCHREALTIME
  if within "$NEVER_S" more_frames "$2" "$n"; then
    echo "$1: drawing again $(((10#${EPOCHREALTIME//[.,]/} - 10#${t0//[.,]/}) / 1000)) ms after the switch (seen within 200 ms)"
  else
    fail "$1: no frame within $NEVER_S s"
  fi
}
# rests WHAT NAME: after the switch just made, frames stop, and stay stopped for 5 s.
rests() {
  local n
  within "$NEVER_S" stopped "$2" || { fail "$1: frames did not stop"; return; }
  n=$(frames "$2")
  sleep 5
  [ "$(frames "$2")" = "$n" ] || fail "$1: $(($(frames "$2") - n)) frames in 5 s while resting"
}

# --- -on-battery pause, switched while running: the battery, then the profile.
start_counted orb-pause -on-battery pause
within 60 more_frames orb-pause 10 || fail "pause, on mains: fewer than 10 frames"
battery true
rests "pause, on battery" orb-pause
battery false
resumes "pause, back on mains" orb-pause
profile power-saver
rests "pause, power-saver" orb-pause
profile balanced
resumes "pause, balanced again" orb-pause
running "$PID" || fail "pause: ended ($(head -c 300 "$WORK/orb-pause.err"))"
[ ! -s "$WORK/orb-pause.err" ] || fail "pause: said $(head -c 300 "$WORK/orb-pause.err")"
stop_timed "$PID" TERM
check_stop "pause, SIGTERM" orb-pause

# --- Started on battery: its first frame, to stay on screen, then rest.
battery true
start_counted orb-first -on-battery pause
within 60 more_frames orb-first 0 || fail "pause, started on battery: no first frame"
rests "pause, started on battery" orb-first
stop_timed "$PID" TERM
check_stop "pause, started on battery, SIGTERM" orb-first

# --- -on-battery run (the default): on battery it draws on.
start_counted orb-run
within 60 more_frames orb-run 10 || fail "run, on battery: fewer than 10 frames"
n=$(frames orb-run)
within "$NEVER_S" more_frames orb-run $((n + 10)) || fail "run, on battery: stopped drawing"
stop_timed "$PID" TERM
check_stop "run, SIGTERM" orb-run
battery false

# --- No system bus: it runs as on mains, and says nothing.
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$WORK/no-bus start_counted orb-nobus -on-battery pause
within 60 more_frames orb-nobus 10 || fail "no bus: fewer than 10 frames"
stop_timed "$PID" TERM
check_stop "no bus, SIGTERM" orb-nobus
[ ! -s "$WORK/orb-nobus.err" ] || fail "no bus: said $(head -c 300 "$WORK/orb-nobus.err")"
finish
