#!/usr/bin/env bash
# X resources: the user's resources (RESOURCE_MANAGER on the root window) are
# layered over the defaults and under the command line, found by class
# (Orbitane) or by instance (the program's name), and unusable values are
# reported and replaced by the default. The window's size shows which
# geometry won; stderr shows which values were read.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb
build_xclient

n=0
# Columns: the user's resources (\n between lines), arguments, expected size,
# a word stderr must contain (or - for an empty stderr).
while IFS='|' read -r resources args want_size want_err; do
  n=$((n + 1))
  name="orb-res$n"
  resources=${resources//INSTANCE/$name}
  "$XCLIENT" resources "$(printf '%b\n' "$resources")"
  read -ra argv <<<"$args"
  start_orbitane "$name" "${argv[@]}"
  W=$(find_window "$name")
  if [ -z "$W" ]; then
    fail "'$resources' '$args': no window ($(head -c 300 "$WORK/$name.err"))"
    continue
  fi
  size=$(xwininfo -id "$W" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "$want_size" ] || fail "'$resources' '$args': window is $size, expected $want_size"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$RC" = 0 ] || fail "'$resources' '$args': SIGTERM gave exit status $RC"
  if [ "$want_err" = - ]; then
    [ ! -s "$WORK/$name.err" ] || fail "'$resources' '$args': unexpected stderr: $(cat "$WORK/$name.err")"
  else
    grep -q "$want_err" "$WORK/$name.err" || fail "'$resources' '$args': stderr does not mention '$want_err'"
  fi
done <<'CASES'
Orbitane.geometry: 320x240||320x240|-
INSTANCE.geometry: 330x250||330x250|-
*geometry: 300x200||300x200|-
Orbitane.geometry: 320x240|-geometry 200x100|200x100|-
Orbitane.geometry: 320x240\nINSTANCE.geometry: 340x260||340x260|-
Orbitane.geometry: bogus||600x480|geometry
Orbitane.delay: abc||600x480|delay
Orbitane.delay: abc|-delay 100|600x480|-
Orbitane.delay: 5000\nOrbitane.doFPS: maybe||600x480|doFPS
CASES

finish
