#!/usr/bin/env bash
# SIGTERM and SIGINT end orbitane with status 0 at once, whatever it is
# doing: between frames, in the longest pause there is (-delay 100000000,
# 100 s), with two windows, on the root window, and drawing frames back to
# back at 1280 x 1024. The faults are a program that finishes its 100 s
# pause first, or never ends; the bound, NEVER_S (lib.sh), is far below
# both and far above the time a loaded machine takes to end a program;
# tools/bench.sh measures the real times. (The moments through start-up are
# in startup_faults.sh, frames that take seconds in huge_frame.sh.)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 1280x1024x24 -br # black root, so a drawn root is told from an empty one

# all_found: sets found to the windows of orbitane run as $name; true once
# there are $windows of them.
all_found() {
  mapfile -t found < <(xdotool search --classname "^$name\$" 2>/dev/null)
  [ ${#found[@]} -ge "$windows" ]
}

# Columns: signal, arguments, how many windows of its own it opens.
while IFS='|' read -r sig args windows; do
  read -ra argv <<<"$args"
  name="orb-sig-$sig-$windows"
  start_orbitane "$name" "${argv[@]}"
  if [ "$windows" = 0 ]; then
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    wait_drawn "$root" || fail "'$args': the root window stayed black"
  else
    found=()
    within 60 all_found || true
    [ ${#found[@]} = "$windows" ] || fail "'$args': expected $windows window(s), found ${#found[@]}"
    for W in "${found[@]}"; do wait_drawn "$W" || fail "'$args': window $W stayed black"; done
  fi
  sleep 1 # well into the pause after the first frames
  running "$PID" || { fail "'$args': ended before the signal ($(head -c 300 "$WORK/$name.err"))"; continue; }
  stop_timed "$PID" "$sig"
  check_stop "SIG$sig with '$args'" "$name"
  echo "SIG$sig with '$args': ended $MS ms after the signal"
done <<'CASES'
TERM|-delay 100000000|1
INT|-delay 100000000|1
TERM|-dual|2
INT|-dual|2
TERM|-dual -delay 100000000 -fps|2
INT|-root -delay 100000000|0
TERM|-delay 0 -geometry 1280x1024+0+0|1
CASES

finish
