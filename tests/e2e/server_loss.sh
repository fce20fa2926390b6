#!/usr/bin/env bash
# When the X server goes away, orbitane says so and exits with status 1,
# without crashing or hanging, whether it owns its window or borrows the root.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

for args in "" "-root" "-fps -dual"; do
  start_xvfb
  name="orb-loss${args// /}"
  read -ra argv <<<"$args"
  start_orbitane "$name" "${argv[@]}"
  sleep 3
  running "$PID" || fail "'$args': ended before the server went away ($(head -c 300 "$WORK/$name.err"))"
  stop_xvfb
  wait_exit "$PID" 15
  [ "$RC" = 1 ] || fail "'$args': exit status $RC after the server went away, expected 1"
  grep -q "lost the connection" "$WORK/$name.err" ||
    fail "'$args': no message about the lost connection: $(head -c 300 "$WORK/$name.err")"
done

finish
