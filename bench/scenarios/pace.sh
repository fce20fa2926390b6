#!/usr/bin/env bash
# The animation's pace against what draws it and the display, two programs
# side by side at 800x600, each on an X server of its own, started in the
# same second so that they draw the same scene; every worker step is logged
# by a preload shim (bench/frame/worker_steps.c). Over PACE_SECONDS (40),
# counted from once both workers step:
#   pace_softpipe_generations, pace_llvmpipe_generations
#       generations (worker steps / steps per generation) of a program drawn
#       by Mesa's softpipe beside one drawn by llvmpipe
#   pace_softpipe_ratio    softpipe's steps per llvmpipe's
#   pace_stalled_generations, pace_twin_generations
#       the same, both llvmpipe, the first one's X server stopped three
#       times for 2 s (SIGSTOP, then SIGCONT)
#   pace_stalled_ratio     the stalled one's steps per its twin's
#   pace_stalled_longest_gap, pace_twin_longest_gap
#       the longest time between two steps of each
cd "$(dirname "$0")/../.."
. bench/lib.sh

PACE_SECONDS=${PACE_SECONDS:-40}
STALL_SECONDS=2
STEPS_SHIM=$BUILD/bench/frame/libworker_steps.so

main_server
CYCLE=$(scene_fact cycle_steps)
renderer=$(GALLIUM_DRIVER=softpipe glxinfo -B 2>/dev/null | grep -E "OpenGL renderer") || true
[[ $renderer == *softpipe* ]] || fail "GALLIUM_DRIVER=softpipe does not give softpipe here: $renderer"

steps_of() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
generations() { awk -v n="$1" -v c="$CYCLE" 'BEGIN { printf "%.1f", n / c }'; }
# longest_gap FILE FROM TO: the longest time between steps FROM+1 .. TO, in ms.
longest_gap() {
  awk -v a="$2" -v b="$3" 'NR > a && NR <= b { if (NR > a + 1 && $1 - t > g) g = $1 - t; t = $1 }
    END { printf "%.0f", g * 1000 }' "$1"
}

# pace_pair FIRST SECOND STALLS ENV...: the two programs side by side, the
# first with ENV; STALLS stops the first one's server that many times.
# Sets STEPS (each one's steps in the window) and GAPS (each one's longest gap).
pace_pair() {
  local stalls=$1 a b na0 nb0 na1 nb1 _
  shift
  pair_servers 800x600
  rm -f "$TMP/steps0" "$TMP/steps1"
  turn_of_second
  launch a env DISPLAY="${PAIR_DISPLAYS[0]}" ORBITANE_WORKER_STEPS_FILE="$TMP/steps0" \
    LD_PRELOAD="$STEPS_SHIM" "$@" "$ORBITANE" -geometry 800x600+0+0
  launch b env DISPLAY="${PAIR_DISPLAYS[1]}" ORBITANE_WORKER_STEPS_FILE="$TMP/steps1" \
    LD_PRELOAD="$STEPS_SHIM" "$ORBITANE" -geometry 800x600+0+0
  for _ in $(seq 300); do
    [ "$(steps_of "$TMP/steps0")" -gt 0 ] && [ "$(steps_of "$TMP/steps1")" -gt 0 ] && break
    sleep 0.1
  done
  sleep 1 # past the first frames
  still_running "$a" "$b"
  na0=$(steps_of "$TMP/steps0")
  nb0=$(steps_of "$TMP/steps1")
  if [ "$stalls" -gt 0 ]; then
    # The stalls spread over the window: each after an equal share of the rest.
    local between=$(((PACE_SECONDS - stalls * STALL_SECONDS) / (stalls + 1)))
    for _ in $(seq "$stalls"); do
      sleep "$between"
      kill -STOP "${PAIR_PIDS[0]}"
      sleep "$STALL_SECONDS"
      kill -CONT "${PAIR_PIDS[0]}"
    done
    sleep $((PACE_SECONDS - stalls * (between + STALL_SECONDS)))
  else
    sleep "$PACE_SECONDS"
  fi
  na1=$(steps_of "$TMP/steps0")
  nb1=$(steps_of "$TMP/steps1")
  still_running "$a" "$b"
  stop "$a" "$b"
  stop_pair_servers
  STEPS=($((na1 - na0)) $((nb1 - nb0)))
  GAPS=("$(longest_gap "$TMP/steps0" "$na0" "$na1")" "$(longest_gap "$TMP/steps1" "$nb0" "$nb1")")
}

echo "== worker steps in ${PACE_SECONDS} s at 800x600, side by side: softpipe against llvmpipe"
pace_pair 0 GALLIUM_DRIVER=softpipe
figure pace_softpipe_generations "$(generations "${STEPS[0]}")" gen "${STEPS[0]} steps"
figure pace_llvmpipe_generations "$(generations "${STEPS[1]}")" gen "${STEPS[1]} steps, beside it"
figure pace_softpipe_ratio "$(ratio "${STEPS[0]}" "${STEPS[1]}")" x "softpipe's steps per llvmpipe's"

echo "== the same, both llvmpipe, one X server stopped 3 times for ${STALL_SECONDS} s"
pace_pair 3
figure pace_stalled_generations "$(generations "${STEPS[0]}")" gen "${STEPS[0]} steps"
figure pace_twin_generations "$(generations "${STEPS[1]}")" gen "${STEPS[1]} steps, beside it"
figure pace_stalled_ratio "$(ratio "${STEPS[0]}" "${STEPS[1]}")" x "the stalled one's steps per its twin's"
figure pace_stalled_longest_gap "${GAPS[0]}" ms "between two steps of the stalled one"
figure pace_twin_longest_gap "${GAPS[1]}" ms "between two steps of its twin"
