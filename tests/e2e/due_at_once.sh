#!/usr/bin/env bash
# Whatever shows a window again makes its next frame due at once, however
# long the delay between frames. With -delay 100000000 (100 s) a window that
# had to wait for its next frame would show the covering window's pixels
# (Xvfb keeps no contents for hidden parts), or nothing at all after a map,
# for up to 100 s; 5 s is the bound here. Each row: the window hidden for
# 200 ms one way, then shown again.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT

# drawn_within WINDOW SECONDS: true once WINDOW shows anything but black.
drawn_within() {
  local i b
  for i in $(seq $(($2 * 5))); do
    b=$(brightest "$1")
    [ -n "$b" ] && [ "$b" -gt 30 ] && return 0
    sleep 0.2
  done
  return 1
}

start_orbitane orb-due -geometry 400x300+0+0 -delay 100000000
ORB=$(find_window orb-due)
[ -n "$ORB" ] || { fail "no window appeared"; finish; }
wait_drawn "$ORB" || fail "the window stayed black at the start"

# A black window of another client over ours, taken away 200 ms later.
cover_briefly() {
  foreign_window 800x600
  sleep 0.2
  kill -TERM "$owner"
  wait "$owner" || true
}

unmap_briefly() {
  xdotool windowunmap --sync "$ORB"
  sleep 0.2
  xdotool windowmap --sync "$ORB"
}

for hide in cover_briefly unmap_briefly; do
  $hide
  drawn_within "$ORB" 5 || fail "$hide: not drawn again within 5 s"
done
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/orb-due.err"))"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$RC" = 0 ] || fail "SIGTERM: expected status 0, got $RC"
finish
