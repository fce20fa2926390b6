#!/usr/bin/env bash
# The command line: rejected arguments, accepted edge values, -help, -version,
# and displays or windows that are not there.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb

# Rejected: exit status 1, a first line on stderr naming the culprit, then the
# usage; nothing on stdout. Columns: the word the message must contain, then
# the arguments.
while IFS='|' read -r culprit args; do
  read -ra argv <<<"$args"
  rc=0
  timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  first=$(head -1 "$WORK/err")
  [ "$rc" = 1 ] || fail "'$args': exit status $rc, expected 1"
  [[ $first == *"$culprit"* ]] || fail "'$args': first line of stderr does not name '$culprit': $first"
  grep -q '^Usage:' "$WORK/err" || fail "'$args': no usage on stderr"
  [ ! -s "$WORK/out" ] || fail "'$args': wrote to stdout"
done <<'CASES'
-bogus|-bogus
--bogus|--bogus
stray|stray
-|-
abc|-delay abc
3x|-count 3x
1.5|--delay 1.5
zz|-window-id zz
-1|-window-id -1
0|-window-id 0
junk|-geometry junk
0x0|-geometry 0x0
800x600junk|-geometry 800x600junk
+-|-geometry +-
40000x300|-geometry 40000x300
99999999999|-geometry 800x600+99999999999+0
-40000|-geometry 800x600-40000-0
800x|-geometry 800x
-delay|-delay
-count|-root -count
-geometry|-geometry
-window-id|-window-id
-display|-display
CASES

# -help and -version answer on stdout, with status 0, without a display.
rc=0
env -u DISPLAY "$ORBITANE" -help >"$WORK/out" 2>"$WORK/err" || rc=$?
[ "$rc" = 0 ] || fail "-help: exit status $rc"
for opt in -display -geometry -root -window-id -dual -fps -no-fps -delay -count -wireframe -no-wireframe -help -version; do
  grep -qE "^ +$opt( |$)" "$WORK/out" || fail "-help does not list $opt"
done
grep -q 'default: 30000' "$WORK/out" || fail "-help does not show delay's default 30000"
[ ! -s "$WORK/err" ] || fail "-help wrote to stderr"
want=$(sed -n 's/^project(orbitane VERSION \([0-9.]*\).*/\1/p' "$ORBITANE_SOURCE_DIR/CMakeLists.txt")
got=$(env -u DISPLAY "$ORBITANE" --version)
[ "$got" = "orbitane $want" ] || fail "--version printed '$got', expected 'orbitane $want'"

# Accepted: numbers out of range are clamped, not refused, options take one
# dash or two, and the program runs until SIGTERM, which ends it with 0.
while read -r args; do
  read -ra argv <<<"$args"
  rc=0
  timeout --preserve-status 3 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 0 ] || fail "'$args': exit status $rc, expected 0 after SIGTERM ($(head -c 300 "$WORK/err"))"
done <<'CASES'
-delay -5
-delay 999999999999
--delay 99999999999999999999999
-delay 0 -count -3 --wireframe --no-wireframe
--geometry 320x200+10+10 --fps --no-fps
-count 2147483648
CASES

# The clamped pause takes effect. Beyond the top it is the longest pause, so
# the first frame stays on the window while the scene moves on behind it;
# below 0 it is no pause at all, so the window keeps changing. Both end at
# once on SIGTERM.
# shot WINDOW FILE: screenshot as a binary PPM.
shot() { xwd -silent -id "$1" | xwdtopnm >"$2" 2>/dev/null; }
while read -r delay frozen; do
  name="orb-delay$delay"
  start_orbitane "$name" -delay "$delay" -geometry 320x240
  W=$(find_window "$name")
  [ -n "$W" ] && wait_drawn "$W" || { fail "-delay $delay: nothing drawn"; continue; }
  sleep 1
  shot "$W" "$WORK/a.ppm"
  sleep 3 # two generations of the picture, dozens of snake sub-steps
  shot "$W" "$WORK/b.ppm"
  if cmp -s "$WORK/a.ppm" "$WORK/b.ppm"; then same=yes; else same=no; fi
  [ "$same" = "$frozen" ] || fail "-delay $delay: screenshots 3 s apart identical: $same, expected $frozen"
  kill -TERM "$PID"
  wait_exit "$PID" 3
  [ "$RC" = 0 ] || fail "-delay $delay: SIGTERM gave exit status $RC"
done <<'CASES'
999999999999 yes
-5 no
CASES

# Nothing to connect to, or a window that is not there: a message naming it, status 1.
while IFS='|' read -r culprit env args; do
  read -ra argv <<<"$args"
  rc=0
  if [ "$env" = nodisplay ]; then
    env -u DISPLAY timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  else
    timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  fi
  [ "$rc" = 1 ] || fail "'$env $args': exit status $rc, expected 1"
  grep -q -- "$culprit" "$WORK/err" || fail "'$env $args': message does not name '$culprit': $(cat "$WORK/err")"
done <<'CASES'
DISPLAY|nodisplay|
:4711|nodisplay|-display :4711
:4711|display|--display :4711
0x3fffff0|display|-window-id 0x3fffff0
67108848|display|-window-id 67108848
-dual|display|-dual -root
CASES

finish
