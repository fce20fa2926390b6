#!/usr/bin/env bash
# A scene of its own for each process, and -seed for a repeatable one. Two
# orbitanes started in the same second (as a locker starts one saver per
# monitor) must show different scenes; started with the same -seed, each
# shows the roses that seed places. Screenshots of the two windows, taken
# one right after the other, a second apart.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_helpers SCENE_PROBE
start_xvfb 1300x500x24

# start_pair SEED_ARGS...: starts orbitanes A and B within one clock second,
# side by side, each with SEED_ARGS; sets A and B to their windows.
start_pair() {
  local attempt s0 s1
  for attempt in 1 2 3; do
    s0=$(date +%s)
    start_orbitane orb-a -geometry 640x480+0+0 "$@"
    PIDA=$PID
    start_orbitane orb-b -geometry 640x480+650+0 "$@"
    PIDB=$PID
    s1=$(date +%s)
    [ "$s0" = "$s1" ] && break
    stop_timed "$PIDA" TERM
    stop_timed "$PIDB" TERM
  done
  [ "$s0" = "$s1" ] || fail "could not start two processes in one second in $attempt tries"
  A=$(find_window orb-a)
  B=$(find_window orb-b)
}

# Each case: its name, the -seed arguments (none: the process's own).
cases=(
  "own"
  "same -seed 4242"
)
for row in "${cases[@]}"; do
  read -r name args <<<"$row"
  # shellcheck disable=SC2086 # the arguments are words
  start_pair $args
  if [ -z "$A" ] || [ -z "$B" ]; then
    fail "$name: no window appeared ($(head -c 300 "$WORK/orb-a.err"))"
    continue
  fi
  if ! wait_drawn "$A" || ! wait_drawn "$B"; then fail "$name: a window stayed black"; fi
  # Screenshots of both a second apart: twenty, and more until both pictures
  # show ROSES_GROWN_GENERATION (lib.sh), when every rose has had its time.
  shots_a=() shots_b=() least=-1 i=0
  end=$((SECONDS + 180))
  while [ "$SECONDS" -lt "$end" ] && running "$PIDA" && running "$PIDB"; do
    i=$((i + 1))
    if shot "$A" "$WORK/$name-a$i.ppm" && shot "$B" "$WORK/$name-b$i.ppm"; then
      shots_a+=("$WORK/$name-a$i.ppm")
      shots_b+=("$WORK/$name-b$i.ppm")
      ga=$(generation "$WORK/$name-a$i.ppm")
      gb=$(generation "$WORK/$name-b$i.ppm")
      least=$((${ga:--1} < ${gb:--1} ? ${ga:--1} : ${gb:--1}))
    fi
    [ "${#shots_a[@]}" -ge 20 ] && [ "$least" -ge "$ROSES_GROWN_GENERATION" ] && break
    sleep 1
  done
  if ! running "$PIDA" || ! running "$PIDB"; then
    fail "$name: an orbitane ended ($(head -c 300 "$WORK/orb-a.err") $(head -c 300 "$WORK/orb-b.err"))"
  fi
  [ "${#shots_a[@]}" -ge 10 ] || { fail "$name: only ${#shots_a[@]} pairs of screenshots"; continue; }
  # How far apart the two scenes are: pixels that differ between the pair
  # of screenshots taken at (nearly) the same moment, the least of all pairs.
  apart=999999999
  for k in "${!shots_a[@]}"; do
    d=$("$SCENE_PROBE" diff "${shots_a[k]}" "${shots_b[k]}")
    [ "$d" -ge "$apart" ] || apart=$d
  done
  echo "$name: ${#shots_a[@]} pairs, generation $least, at least $apart pixels apart"
  case $name in
  own)
    # The snakes and the roses differ: some 10000 pixels and more in every
    # pair, where one seed's pair differs by some 2000 (the timing alone).
    [ "$apart" -ge 5000 ] ||
      fail "own seeds: two processes started in one second differ in only $apart pixels"
    ;;
  same)
    seed=${args##* }
    for w in a b; do
      if [ "$w" = a ]; then set -- "${shots_a[@]}"; else set -- "${shots_b[@]}"; fi
      read -r _ nroses share < <("$SCENE_PROBE" roses "$seed" "$seed" "$@")
      echo "same: window $w: $nroses roses of seed $seed, best shown share $share"
      awk -v b="$share" 'BEGIN { exit !(b >= 0.25) }' ||
        fail "-seed $seed: window $w does not show that seed's roses (best share $share)"
    done
    ;;
  esac
  stop_timed "$PIDA" TERM
  check_stop "$name: A" orb-a
  stop_timed "$PIDB" TERM
  check_stop "$name: B" orb-b
done
finish
