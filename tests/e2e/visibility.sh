#!/usr/bin/env bash
# Nothing is drawn while a window cannot be seen, so the risk is a window
# that stays blank once it can be seen again. Xvfb keeps no contents for
# hidden windows: whatever shows after unmapping or uncovering was drawn anew.
# Own window: unmapped and mapped again, covered and uncovered. Borrowed
# window: unmapped and mapped again by its owner.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT

# shows_again WINDOW WHAT: the window has something other than black within
# NEVER_S (lib.sh); a window that stays blank stays so for good.
shows_again() { within "$NEVER_S" drawn "$1" || fail "$2: the window stayed black"; }

start_orbitane orb-vis -geometry 400x300+0+0
W=$(find_window orb-vis)
[ -n "$W" ] || { fail "no window appeared"; finish; }
wait_drawn "$W" || fail "the window stayed black at the start"

xdotool windowunmap --sync "$W"
sleep 2
xdotool windowmap --sync "$W"
shows_again "$W" "mapped again"

# A window of another client on top hides ours completely; taking it away
# exposes ours.
foreign_window 800x600
cover=$W
W=$(find_window orb-vis)
sleep 2
kill -TERM "$owner"
wait "$owner" || true
shows_again "$W" "uncovered"
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/orb-vis.err"))"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "SIGTERM: expected status 0, got $RC"
[ -n "$cover" ] || fail "the covering window was not made"

# A borrowed window that its owner unmaps and maps again.
foreign_window 320x240
[ -n "$W" ] || { fail "no window to borrow"; finish; }
start_orbitane orb-vis-borrowed -window-id "$W"
wait_drawn "$W" || fail "borrowed: the window stayed black at the start"
xdotool windowunmap --sync "$W"
sleep 2
xdotool windowmap --sync "$W"
shows_again "$W" "borrowed, mapped again"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "borrowed, SIGTERM: expected status 0, got $RC"
finish
