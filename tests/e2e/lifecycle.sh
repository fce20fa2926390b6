#!/usr/bin/env bash
# How the program ends, and what it says, where others decide:
# - with -root it ends (status 0) when the process that started it ends, as
#   when an idle timer ends the shell it ran `orbitane -root` from; the
#   subreaper helper takes it in when the shell is gone and reports its end;
# - a crash signal another process sends keeps its default action (killed by
#   the signal), also near an address-space limit, where a real crash is
#   taken for lack of memory: no "out of memory" line;
# - with -root, one line says when a compositing manager owns the screen
#   (a stand-in client owns _NET_WM_CM_S0), and nothing when none does.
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
for owned in no yes; do
  name=orb-cm-$owned
  if [ "$owned" = yes ]; then
    "$XCLIENT" own _NET_WM_CM_S0 >"$WORK/owner.out" &
    cm=$!
    CLEANUP_PIDS+=("$cm")
    within "$NEVER_S" test -s "$WORK/owner.out" || fail "compositor: the stand-in did not take _NET_WM_CM_S0"
  fi
  start_orbitane "$name" -root
  wait_drawn root || fail "compositor $owned: nothing drawn on the root"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "compositor $owned: status $RC after SIGTERM"
  lines=$(grep -c "compositing manager" "$WORK/$name.err" || true)
  if [ "$owned" = yes ]; then
    { [ "$lines" = 1 ] && [ "$(wc -l <"$WORK/$name.err")" = 1 ]; } ||
      fail "compositor: expected one line about it, got: $(head -c 300 "$WORK/$name.err")"
    grep -q "^$name: a compositing manager runs on screen 0; .*root window may not be seen" \
      "$WORK/$name.err" || fail "compositor: the line says: $(head -c 300 "$WORK/$name.err")"
    kill -TERM "$cm"
    wait "$cm" || true
  else
    [ ! -s "$WORK/$name.err" ] || fail "no compositor: said $(head -c 300 "$WORK/$name.err")"
  fi
done
finish
