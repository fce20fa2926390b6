#!/usr/bin/env bash
# -until-input: the user's first key, click or pointer motion anywhere on the
# display, after the grace, ends orbitane with status 0 and nothing said, in
# every mode; and the README's idle-timer example, run by the real xautolock,
# ends when the user comes back, after which xautolock fires again (a saver
# that never ends keeps its idle timer from ever firing again).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT
command -v xautolock >/dev/null || { echo "xautolock is missing (tools/lib.sh installs it)" >&2; exit 1; }
start_xvfb 800x600x24 -br # black root, so a drawn root is told from an empty one

# How long the program may take to end after the input is NEVER_S (lib.sh):
# the fault is a saver that never ends, and one that ends takes
# milliseconds, a second or two on a busy machine.

# --- Each kind of input, in each mode. Columns: input, arguments (WINDOW:
# another client's window). The input goes wherever the pointer or the focus
# happens to be: on the root, in orbitane's window, in the other window.
while IFS='|' read -r input args; do
  what="$input with '$args'"
  if [[ $args == *WINDOW* ]]; then
    foreign_window 400x300
    args=${args//WINDOW/$W}
  fi
  read -ra argv <<<"$args"
  name=orb-input-$input
  start_orbitane "$name" "${argv[@]}"
  if [[ $args == *-root* ]]; then
    wait_drawn root || fail "$what: nothing drawn on the root"
  else
    target=${W:-}
    [[ $args == *-window-id* ]] || target=$(find_window "$name")
    wait_drawn "$target" || fail "$what: nothing drawn"
  fi
  sleep 1.5 # past the grace, counted from before the first frame
  running "$PID" || { fail "$what: ended before any input ($(head -c 300 "$WORK/$name.err"))"; continue; }
  # Motion as a mouse makes it, by so much from where it was: a jump to a
  # place (xdotool mousemove, XTest's absolute motion) is no device's motion
  # and makes no raw event.
  case $input in
  motion) xdotool mousemove_relative 5 5 ;;
  button) xdotool click 1 ;;
  key) xdotool key a ;;
  esac
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "$what: status $RC, expected 0 within $NEVER_S s of the input"
  [ ! -s "$WORK/$name.err" ] || fail "$what: said $(head -c 300 "$WORK/$name.err")"
  echo "$what: ended with status $RC"
  W=
done <<'CASES'
motion|-root -until-input
key|-root -until-input
button|-root --until-input
motion|-window-id WINDOW -until-input
key|-until-input
button|-until-input -dual
CASES

# --- The README's example under the real xautolock. Its locker line is taken
# from the README as it stands; "orbitane" there is found on the PATH, where
# a stand-in runs this build and notes when it starts and how it ends.
locker=$(sed -n "s/^xautolock .*-locker '\([^']*\)'.*/\1/p" "$ORBITANE_SOURCE_DIR/README.md" | head -1)
[[ $locker == "exec orbitane "*-until-input* ]] ||
  { fail "the README's xautolock example is not an 'exec orbitane ... -until-input' locker: '$locker'"; finish; }
mkdir -p "$WORK/bin"
cat >"$WORK/bin/orbitane" <<STANDIN
#!/bin/sh
echo started >>"$WORK/locker.log"
"$ORBITANE" "\$@" 2>>"$WORK/locker.err"
echo "status \$?" >>"$WORK/locker.log"
STANDIN
chmod +x "$WORK/bin/orbitane"
: >"$WORK/locker.log"

# count WORD: how many lines of the locker's log start with WORD.
count() { grep -c "^$1" "$WORK/locker.log" || true; }
started() { [ "$(count started)" -ge "$1" ]; }
ended() { [ "$(count status)" -ge "$1" ]; }

# -time 1, a minute, is the shortest xautolock takes; it fires a minute after
# the last input, so each wait allows for that minute and as much again.
PATH="$WORK/bin:$PATH" xautolock -time 1 -locker "$locker" -noclose >"$WORK/xautolock.out" 2>&1 &
timer=$!
CLEANUP_PIDS+=("$timer")
for round in 1 2; do
  within 150 started "$round" || { fail "xautolock round $round: the locker did not start"; break; }
  wait_drawn root || fail "xautolock round $round: nothing drawn on the root"
  sleep 1.5 # past the grace
  ! ended "$round" || fail "xautolock round $round: ended before the user came back"
  xdotool mousemove_relative 5 5
  within "$NEVER_S" ended "$round" ||
    { fail "xautolock round $round: orbitane still runs $NEVER_S s after the pointer moved"; break; }
  last=$(grep '^status' "$WORK/locker.log" | tail -1)
  [ "$last" = "status 0" ] || fail "xautolock round $round: orbitane ended with $last, expected status 0"
  echo "xautolock round $round: the locker started, and ended with $last when the pointer moved"
done
running "$timer" || fail "xautolock ended: $(head -c 300 "$WORK/xautolock.out")"
[ ! -s "$WORK/locker.err" ] || fail "xautolock: orbitane said $(head -c 300 "$WORK/locker.err")"
kill "$timer" 2>/dev/null || true
wait "$timer" 2>/dev/null || true
finish
