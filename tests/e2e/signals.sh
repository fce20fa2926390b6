#!/usr/bin/env bash
# Every signal a user, a locker or an idle timer may send has a defined end.
# Those that ask a program to stop end orbitane with status 0 at once and
# say nothing, whatever it is doing: between frames, in the longest pause
# there is (-delay 100000000, 100 s), with two windows, on the root window,
# and drawing frames back to back at 1280 x 1024. That is a locker's reset
# (SIGUSR1, SIGHUP) too, and a SIGALRM that is not the connection's time
# limit. SIGPIPE is ignored: the program runs on until a SIGTERM. The faults
# are a program that finishes its 100 s pause first, is killed by the
# signal, or never ends; the bound, NEVER_S (lib.sh), is far below the pause
# and far above the time a loaded machine takes to end a program;
# tools/bench.sh measures the real times. (The moments through start-up are
# in startup_faults.sh, frames that take seconds in huge_frame.sh, crash
# signals from outside in lifecycle.sh.)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 1280x1024x24 -br # black root, so a drawn root is told from an empty one

# all_found: sets found to the windows of orbitane run as $name; true once
# there are $windows of them.
all_found() {
  mapfile -t found < <(xdotool search --classname "^$name\$" 2>/dev/null)
  [ ${#found[@]} -ge "$windows" ]
}

# Columns: signal, arguments, how many windows of its own it opens, the end
# (stop: status 0 at once, nothing said; runs: still running a second later).
while IFS='|' read -r sig args windows end; do
  read -ra argv <<<"$args"
  name="orb-sig-${sig/+/_}-$windows" # a name xdotool takes as a pattern
  what="SIG$sig with '$args'"
  start_orbitane "$name" "${argv[@]}"
  if [ "$windows" = 0 ]; then
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    wait_drawn "$root" || fail "$what: the root window stayed black"
  else
    found=()
    within 60 all_found || true
    [ ${#found[@]} = "$windows" ] || fail "$what: expected $windows window(s), found ${#found[@]}"
    for W in "${found[@]}"; do wait_drawn "$W" || fail "$what: window $W stayed black"; done
  fi
  sleep 1 # well into the pause after the first frames
  running "$PID" || { fail "$what: ended before the signal ($(head -c 300 "$WORK/$name.err"))"; continue; }
  if [ "$end" = runs ]; then
    kill "-$sig" "$PID"
    sleep 1
    running "$PID" || fail "$what: ended ($(head -c 300 "$WORK/$name.err"))"
    sig=TERM
  fi
  stop_timed "$PID" "$sig"
  check_stop "$what" "$name"
  [ ! -s "$WORK/$name.err" ] || fail "$what: said $(head -c 300 "$WORK/$name.err")"
  echo "$what: $end, ended $MS ms after SIG$sig"
done <<'CASES'
TERM|-delay 100000000|1|stop
INT|-delay 100000000|1|stop
TERM|-dual|2|stop
INT|-dual|2|stop
TERM|-dual -delay 100000000 -fps|2|stop
INT|-root -delay 100000000|0|stop
TERM|-delay 0 -geometry 1280x1024+0+0|1|stop
HUP|-delay 100000000|1|stop
QUIT|-delay 100000000|1|stop
USR1|-root|0|stop
USR1|-delay 100000000|1|stop
USR2|-dual|2|stop
ALRM|-delay 100000000|1|stop
ALRM|-root|0|stop
VTALRM|-delay 100000000|1|stop
PROF|-delay 100000000|1|stop
IO|-delay 100000000|1|stop
PWR|-delay 100000000|1|stop
STKFLT|-delay 100000000|1|stop
RTMIN+1|-delay 100000000|1|stop
PIPE|-delay 100000000|1|runs
PIPE|-root|0|runs
CASES

finish
