#!/usr/bin/env bash
# X resources as the real program reads them: the user's resources
# (RESOURCE_MANAGER on the root window, as xrdb sets it) take effect, an
# unusable value is reported on stderr with the program's name and the run
# goes on, and a resource can name the window or conflict with an option.
# The rules of the layering (defaults < user's resources < command line,
# instance over class) and of each value are checked in
# tests/host/settings_test.cpp.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb
need_helpers XCLIENT

# The program runs. Columns: the user's resources (\n between lines; INSTANCE
# is the program's name), arguments, expected window size, the whole of
# stderr (INSTANCE again; - for empty). With -name the window is found by
# that name.
n=0
while IFS='|' read -r resources args want_size want_err; do
  n=$((n + 1))
  name="orb-res$n"
  resources=${resources//INSTANCE/$name}
  want_err=${want_err//INSTANCE/$name}
  "$XCLIENT" resources "$(printf '%b\n' "$resources")"
  read -ra argv <<<"$args"
  start_orbitane "$name" "${argv[@]}"
  instance=$name
  [[ " $args " =~ \ -name\ ([^ ]+) ]] && instance=${BASH_REMATCH[1]}
  W=$(find_window "$instance")
  if [ -z "$W" ]; then
    fail "'$resources' '$args': no window ($(head -c 300 "$WORK/$name.err"))"
    continue
  fi
  size=$(xwininfo -id "$W" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "$want_size" ] || fail "'$resources' '$args': window is $size, expected $want_size"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "'$resources' '$args': SIGTERM gave exit status $RC"
  if [ "$want_err" = - ]; then
    [ ! -s "$WORK/$name.err" ] || fail "'$resources' '$args': unexpected stderr: $(cat "$WORK/$name.err")"
  else
    [ "$(cat "$WORK/$name.err")" = "$want_err" ] ||
      fail "'$resources' '$args': stderr is '$(cat "$WORK/$name.err")', expected '$want_err'"
  fi
done <<'CASES'
Orbitane.geometry: 320x240||320x240|-
INSTANCE.geometry: 330x250\nOrbitane.delay: abc||330x250|INSTANCE: resource delay: "abc" is not a number; using the default
saver.geometry: 310x230\nINSTANCE.geometry: 330x250|-name saver|310x230|-
Orbitane.geometry: 320x240\nOrbitane.synchronous: on|-xrm *geometry:300x200|300x200|-
CASES

# The program ends at once: status 1 and a message holding the last column.
while IFS='|' read -r resources args culprit; do
  "$XCLIENT" resources "$(printf '%b\n' "$resources")"
  read -ra argv <<<"$args"
  rc=0
  timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 1 ] || fail "'$resources' '$args': exit status $rc, expected 1"
  grep -qF -- "$culprit" "$WORK/err" || fail "'$resources' '$args': message does not say '$culprit': $(cat "$WORK/err")"
done <<'CASES'
orbitane.windowID: 0x3fffff0||resource windowID 0x3fffff0: no such window (0x3fffff0, 67108848)
Orbitane.root: True|-window-id 0x3fffff0|resource root cannot go with -window-id
Orbitane.visualID: 0x3fffff0||resource visualID 0x3fffff0: no such visual on screen 0
CASES

finish
