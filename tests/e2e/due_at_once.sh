#!/usr/bin/env bash
# Whatever shows a window again makes its next frame due at once, however
# long the delay between frames. With -delay 100000000 (100 s) a window that
# had to wait for its next frame would show the covering window's pixels
# (Xvfb keeps no contents for hidden parts), or nothing at all after a map,
# for up to 100 s; the bound here is NEVER_S (lib.sh), a third of that. Each
# row: the window hidden for 200 ms one way, then shown again.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT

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
  within "$NEVER_S" drawn "$ORB" || fail "$hide: not drawn again within $NEVER_S s"
done
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/orb-due.err"))"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "SIGTERM: expected status 0, got $RC"
finish
