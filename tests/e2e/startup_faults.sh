#!/usr/bin/env bash
# Faults at a spread of moments through start-up (0 to 300 ms after the
# program is started: connecting, GL set-up, the window, the scene, the
# first frames), each ending in a defined way:
#   - the X server goes away: status 1 and one line saying the connection to
#     the X server was lost (or, before it was made, that the display cannot
#     be opened); never a death by a signal, never a core dump. The same
#     three seconds in, well after start-up, where only the lost connection
#     will do (or, for a borrowed window, the window's end, when the server
#     ended its owner first). Each run has a server of its own.
#   - the window being drawn into is destroyed by another client: status 0
#     and one line naming the user's window, as given with -window-id, or
#     our own top-level window (not some inner window of ours). A borrowed
#     window that is gone before the program has looked at it is no window
#     at all: status 1, "no such window".
#   - SIGTERM or SIGINT: status 0 at once; the faults are a signal lost or
#     ignored in start-up, so a program that never ends (NEVER_S, lib.sh).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers XCLIENT

delays=(0 10 25 50 75 100 150 200 250 300)

# pause_ms MS: sleeps MS milliseconds (none for 0).
pause_ms() { [ "$1" = 0 ] || sleep "$(printf '0.%03d' "$1")"; }

# start_high_server: a server on a display number far above those that the
# other tests' servers take (each takes the lowest free one, and ctest runs
# scripts side by side). When it goes away, a program that has not yet
# connected must find no server at its number, not another test's server
# that has just taken the number freed. The next numbers are tried while
# one is in use.
start_high_server() {
  local k
  for k in $(seq 0 40); do
    start_xvfb 800x600x24 ":$((700 + (n * 7 + k) % 300))" 2>/dev/null && return 0
  done
  start_xvfb 800x600x24
}

# The X server lost: every mode at every moment, and three seconds in.
# WINDOW in a mode stands for a window of another client.
modes=("" "-root" "-window-id WINDOW" "-fps -dual")
n=0
for d in "${delays[@]}" 3000; do
  for mode in "${modes[@]}"; do
    n=$((n + 1))
    name="orb-xloss$n"
    start_high_server
    args=$mode
    if [[ $mode == *WINDOW* ]]; then
      foreign_window 320x240
      args=${mode//WINDOW/$W}
    fi
    read -ra argv <<<"$args"
    start_orbitane "$name" "${argv[@]}"
    if [ "$d" = 3000 ]; then
      sleep 3
      running "$PID" || fail "'$args': ended before the server went away ($(head -c 300 "$WORK/$name.err"))"
      want="lost the connection to the X server"
    else
      pause_ms "$d"
      want="lost the connection to the X server|cannot open display"
    fi
    stop_xvfb "$XVFB_PID"
    wait_exit "$PID"
    # A server that shuts down ends its clients one by one: the borrowed
    # window's owner may go first, and with it the window, before ours.
    if [[ $mode == *WINDOW* ]] && [ "$RC" = 0 ] && grep -q "was destroyed" "$WORK/$name.err"; then
      check_end "server gone $d ms after the start of '$args'" "$name" "$RC" 0 "was destroyed"
    else
      check_end "server gone $d ms after the start of '$args'" "$name" "$RC" 1 "$want"
    fi
  done
done

# One server from here on.
start_xvfb 800x600x24

# A borrowed window destroyed by another client, given in hex and in decimal.
# Counted: how often the program had the window in hand.
in_hand=0 runs=0
for d in "${delays[@]}"; do
  for form in hex decimal; do
    n=$((n + 1))
    name="orb-gone$n"
    foreign_window 640x480
    [ -n "$W" ] || { fail "the helper made no window"; continue; }
    given=$W
    [ "$form" = decimal ] && given=$((W))
    start_orbitane "$name" -window-id "$given"
    pause_ms "$d"
    "$XCLIENT" destroy "$W" || fail "$d ms, $form: the helper could not destroy $W"
    wait_exit "$PID"
    runs=$((runs + 1))
    what="borrowed window $given destroyed $d ms after the start"
    if [ "$RC" = 1 ] && grep -q "no such window" "$WORK/$name.err"; then
      check_end "$what (before the program looked)" "$name" "$RC" 1 "no such window"
    else
      in_hand=$((in_hand + 1))
      check_end "$what" "$name" "$RC" 0 "\\b$given\\b"
    fi
    kill "$owner" 2>/dev/null || true
    wait "$owner" 2>/dev/null || true
  done
done
echo "borrowed windows: the program had $in_hand of $runs in hand when they were destroyed"

# Our own window, destroyed by another client a moment after it is mapped
# (the helper catches the map as it happens). Two runs per moment.
for d in "${delays[@]}"; do
  for run in 1 2; do
    n=$((n + 1))
    name="orb-owngone$n"
    "$XCLIENT" destroy-next "$d" >"$WORK/$name.helper" &
    helper=$!
    CLEANUP_PIDS+=("$helper")
    within "$NEVER_S" test -s "$WORK/$name.helper" || true
    start_orbitane "$name"
    wait_exit "$PID"
    status=$RC
    wait_exit "$helper" # still waiting if no window was ever mapped
    [ "$RC" = 0 ] || fail "$d ms, run $run: the helper destroyed no window (status $RC)"
    own=$(sed -n 2p "$WORK/$name.helper")
    [ -n "$own" ] || { fail "$d ms, run $run: no window was mapped ($(head -c 300 "$WORK/$name.err"))"; continue; }
    check_end "own window $own destroyed $d ms after it was mapped" "$name" "$status" 0 \
      "\\b($own|$((own)))\\b"
  done
done

# wait_handled PID SIGNAL: waits (up to NEVER_S) until the program runs in PID
# and has taken SIGNAL over, with a handler or by blocking it. Before that
# the default action ends any process (or, for SIGINT in a background job,
# the signal is ignored), which no program can help; the moments below count
# from here.
wait_handled() {
  local pid=$1 bit key mask exe end
  exe=$(readlink -f "$ORBITANE")
  bit=$(($(kill -l "$2") - 1))
  end=$((${EPOCHREALTIME%[.,]*} + NEVER_S))
  while [ "${EPOCHREALTIME%[.,]*}" -lt "$end" ]; do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]; then
      while read -r key mask; do
        case $key in
        SigBlk: | SigCgt:) (((16#$mask >> bit) & 1)) && return 0 ;;
        esac
      done <"/proc/$pid/status"
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.002
  done
  return 1
}

# SIGTERM and SIGINT through start-up, in each of the three modes in turn.
foreign_window 320x240
modes=("" "-root" "-window-id $W")
k=0
for d in "${delays[@]}"; do
  for sig in TERM INT; do
    n=$((n + 1))
    name="orb-sig$n"
    args=${modes[$((k % 3))]}
    k=$((k + 1))
    read -ra argv <<<"$args"
    start_orbitane "$name" "${argv[@]}"
    wait_handled "$PID" "$sig" ||
      { fail "'$args': SIG$sig never handled ($(head -c 300 "$WORK/$name.err"))"; continue; }
    pause_ms "$d"
    stop_timed "$PID" "$sig"
    check_stop "SIG$sig $d ms after the start of '$args'" "$name"
  done
done

finish
