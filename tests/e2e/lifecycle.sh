#!/usr/bin/env bash
# How the program ends, and what it says, where others decide:
# - with -root it ends (status 0) when the process that started it ends, as
#   when an idle timer ends the shell it ran `orbitane -root` from; the
#   subreaper helper takes it in when the shell is gone and reports its end;
# - a crash signal another process sends keeps its default action (killed by
#   the signal), also near an address-space limit, where a real crash is
#   taken for lack of memory: no "out of memory" line;
# - with -root under a real compositing manager (picom, with its xrender and
#   glx backends), the picture is seen on the screen and moves, and nothing
#   is said: orbitane's windows at the bottom of the stack are painted like
#   any other.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb 800x600x24
need_helpers XCLIENT SUBREAPER

# --- the end of the parent ---
ln -sf "$ORBITANE" "$WORK/orb-child"
# shellcheck disable=SC2016 # $0 is the inner shell's: the program's path
"$SUBREAPER" sh -c '"$0" -root; :' "$WORK/orb-child" >"$WORK/reaped" 2>"$WORK/orb-child.err" &
reaper=$!
CLEANUP_PIDS+=("$reaper")
shell='' orb=''
# started: sets shell and orb to the pids of the shell and of orbitane; true once both run.
started() {
  shell=$(pgrep -P "$reaper" -x sh || true)
  [ -n "$shell" ] || return 1
  orb=$(pgrep -P "$shell" || true)
  [ -n "$orb" ]
}
within "$NEVER_S" started || true
if [ -z "$shell" ] || [ -z "$orb" ]; then
  fail "parent: the shell or orbitane did not start"
else
  CLEANUP_PIDS+=("$orb")
  wait_drawn root || fail "parent: nothing drawn on the root"
  kill -KILL "$shell"
  within "$NEVER_S" grep -q "^$orb " "$WORK/reaped" || true
  grep -q "^$orb exit 0\$" "$WORK/reaped" ||
    fail "parent: orbitane did not end with status 0 within $NEVER_S s of its shell ($(cat "$WORK/reaped"))"
  [ ! -s "$WORK/orb-child.err" ] || fail "parent: said $(head -c 300 "$WORK/orb-child.err")"
fi
kill "$reaper" 2>/dev/null || true
wait "$reaper" 2>/dev/null || true

# --- crash signals from outside, near the address-space limit ---
for sig in SEGV ABRT; do
  name=orb-$sig
  start_orbitane "$name" -geometry 200x150+0+0
  wait_drawn "$(find_window "$name")" || fail "$sig: the window stayed black"
  # Within the margin that makes a real crash count as lack of memory.
  vm_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$PID/status")
  prlimit --pid "$PID" --as=$(((vm_kb + 32 * 1024) * 1024)) --core=0
  kill "-$sig" "$PID"
  wait_exit "$PID"
  want=$((128 + $(kill -l "$sig")))
  [ "$RC" = "$want" ] || fail "$sig from outside: status $RC, expected $want (killed by the signal)"
  ! grep -q "out of memory" "$WORK/$name.err" || fail "$sig from outside: said \"out of memory\""
done

# --- a compositing manager ---
command -v picom >/dev/null || { echo "picom is missing (tools/lib.sh installs it)" >&2; exit 1; }
# picom_up: picom has made its window, which it does once it owns the screen.
picom_up() { xwininfo -root -tree | grep -q '"picom"'; }
# uniform: the whole screen shows one colour.
uniform() {
  shot root "$WORK/screen.ppm" &&
    [ "$(pamsumm -min -brief <"$WORK/screen.ppm")" = "$(pamsumm -max -brief <"$WORK/screen.ppm")" ]
}
for backend in xrender glx; do
  name=orb-cm-$backend
  what="-root under picom --backend $backend"
  picom --backend "$backend" --config /dev/null >"$WORK/picom-$backend.log" 2>&1 &
  cm=$!
  CLEANUP_PIDS+=("$cm")
  within "$NEVER_S" picom_up || fail "$what: picom did not start ($(tail -c 300 "$WORK/picom-$backend.log"))"
  # Before orbitane the screen is one colour, picom's own background (grey
  # where no wallpaper is set), so what shows later is orbitane's.
  uniform || fail "$what: the screen was not of one colour before orbitane started"
  start_orbitane "$name" -root
  within 60 eval '! uniform' || fail "$what: the picture is not seen"
  shot root "$WORK/cm1.ppm" || fail "$what: no screenshot"
  # moved: a later screenshot differs from the first (the snakes move).
  moved() { shot root "$WORK/cm2.ppm" && ! cmp -s "$WORK/cm1.ppm" "$WORK/cm2.ppm"; }
  within "$NEVER_S" moved || fail "$what: the picture on the screen does not move"
  running "$cm" || fail "$what: picom ended ($(tail -c 300 "$WORK/picom-$backend.log"))"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$what: status $RC after SIGTERM"
  [ ! -s "$WORK/$name.err" ] || fail "$what: said $(head -c 300 "$WORK/$name.err")"
  kill -TERM "$cm"
  wait "$cm" || true
  within "$NEVER_S" eval '! picom_up' || fail "$what: picom did not end"
done
finish
