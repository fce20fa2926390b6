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
