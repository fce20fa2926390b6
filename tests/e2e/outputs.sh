#!/usr/bin/env bash
# -root -output NAME on X11 draws only on the RandR monitor of that name,
# and on it once it comes. One Xephyr screen of 1280x480 whose monitors
# xrandr sets: L on the left half at the start, R on the right half later.
# With -output R the program starts with nothing to draw on, says so in one
# line and runs on; once R is set its half moves, and L's half never
# changes.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

start_xephyr_heads 1280x480 || { fail "no Xephyr"; finish; }
glxinfo -B 2>/dev/null | grep -q '^direct rendering' || { fail "no GLX on Xephyr"; finish; }
xrandr --setmonitor L 640/170x480/127+0+0 default >/dev/null || fail "xrandr: no monitor L"

# half LEFT OUT: the half of the screen at x LEFT (0 or 640), from a new screenshot.
half() {
  shot root "$WORK/screen.ppm" &&
    pamcut -left "$1" -top 0 -width 640 -height 480 <"$WORK/screen.ppm" | pamdepth 255 >"$2"
}
# still LEFT SECONDS: that half shows the same pixels SECONDS apart.
still() {
  half "$1" "$WORK/a.ppm" && sleep "$2" && half "$1" "$WORK/b.ppm" && cmp -s "$WORK/a.ppm" "$WORK/b.ppm"
}
warned() { grep -q 'no monitor of that name' "$WORK/orb-out.err"; }

start_orbitane orb-out -root -output R
within "$NEVER_S" warned || fail "no warning for -output R while no monitor R is there"
running "$PID" || fail "orbitane ended after the warning ($(head -c 300 "$WORK/orb-out.err"))"
still 0 3 || fail "monitor L changed, while only R is named"
still 640 1 || fail "the right half changed before monitor R came"

xrandr --setmonitor R 640/170x480/127+640+0 none >/dev/null || fail "xrandr: no monitor R"
within 60 eval '! still 640 1' || fail "monitor R, once set, is not drawn on"
still 0 3 || fail "monitor L changed after R came"
running "$PID" || fail "orbitane ended ($(head -c 300 "$WORK/orb-out.err"))"
kill -TERM "$PID"
wait_exit "$PID"
[ "$RC" = 0 ] || fail "SIGTERM: status $RC"
[ "$(wc -l <"$WORK/orb-out.err")" = 1 ] || fail "expected one line on stderr, got: $(head -c 300 "$WORK/orb-out.err")"
finish
