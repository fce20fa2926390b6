#!/usr/bin/env bash
# The time from SIGTERM to the end of the process, SIGNALS runs in each state
# the end-to-end tests send it in (which only check that it is far below the
# seconds a fault would take): idle between frames, at moments spread over
# the first 300 ms (start_up), inside the first frame of a 16384x16384
# window (huge), in a pause of -delay 100000000 (delay), and with -dual.
# Figures: sigterm_<state>, the median, and sigterm_<state>_max.
cd "$(dirname "$0")/../.."
. bench/lib.sh

# signal_run STATE: the figures of one state.
signal_run() {
  local state=$1 i pid w t0 t1 out=$TMP/signal.$1
  : >"$out"
  for i in $(seq "$SIGNALS"); do
    case $state in
    dual) launch pid "$ORBITANE" -dual ;;
    delay) launch pid "$ORBITANE" -delay 100000000 -geometry 640x480+0+0 ;;
    *) launch pid "$ORBITANE" -geometry 640x480+0+0 ;;
    esac
    case $state in
    start-up) sleep "$(awk -v i="$i" -v n="$SIGNALS" 'BEGIN { printf "%.3f", 0.3 * (i - 1) / n }')" ;;
    huge)
      w=$(window_of "$pid")
      [ -n "$w" ] || fail "huge: no window of the program appeared"
      sleep 2
      xdotool windowsize "$w" 16384 16384
      sleep 2 # well into the first frame at that size, which takes seconds
      ;;
    *) sleep 3 ;;
    esac
    t0=$EPOCHREALTIME
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    t1=$EPOCHREALTIME
    stop "$pid" # only forgets it: it has ended
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$out"
    sleep 0.5
  done
  figure "sigterm_${state//-/_}" "$(median "$out")" ms "median of $SIGNALS: $(sort -n "$out" | paste -sd' ')"
  figure "sigterm_${state//-/_}_max" "$(sort -n "$out" | tail -1)" ms
}

main_server
echo "== SIGTERM to the end of the process (ms, $SIGNALS runs each)"
for state in idle start-up huge delay dual; do signal_run "$state"; done
