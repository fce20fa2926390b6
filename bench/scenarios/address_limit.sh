#!/usr/bin/env bash
# The smallest limit on address space (ulimit -v) under which the program
# runs, in each mode: its own 600x480 window (own), -root on a 1920x1200
# screen (root) and another client's 800x600 window (window). Limits from
# LIMIT_FROM to LIMIT_TO MB by LIMIT_STEP; at each the program runs
# LIMIT_SECONDS or is refused ("out of memory", status 1). Every limit above
# the smallest must run too: before the C library's arenas were capped, 350
# MB ran and 375-525 MB were refused. Figures: limit_<mode> (MB), and
# limit_<mode>_refused_above (limits above the smallest that were refused:
# 0), and peak_<mode>, the address space the program took at the largest
# limit (VmPeak, MB).
cd "$(dirname "$0")/../.."
. bench/lib.sh
LIMIT_FROM=${LIMIT_FROM:-250} LIMIT_TO=${LIMIT_TO:-1000} LIMIT_STEP=${LIMIT_STEP:-25}
LIMIT_SECONDS=${LIMIT_SECONDS:-5}

# runs_under MB ARGS...: true when the program still runs LIMIT_SECONDS after
# its start under a limit of MB; sets PEAK to its VmPeak in MB then.
runs_under() {
  local mb=$1 pid _
  shift
  (
    ulimit -v $((mb * 1024))
    exec "$ORBITANE" "$@"
  ) >/dev/null 2>&1 &
  pid=$!
  PIDS+=("$pid")
  for _ in $(seq $((LIMIT_SECONDS * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    stop "$pid"
    return 1
  fi
  PEAK=$(awk '/^VmPeak:/ { printf "%d", $2 / 1024 }' "/proc/$pid/status")
  stop "$pid"
}

main_server
owner="" id=""
borrowed_window 800x600 owner id
echo "== the smallest ulimit -v each mode runs under, $LIMIT_FROM-$LIMIT_TO MB by $LIMIT_STEP, $LIMIT_SECONDS s each"
for mode in own root window; do
  case $mode in
  own) args=() ;;
  root) args=(-root) ;;
  window) args=(-window-id "$id") ;;
  esac
  smallest='' refused=0 line=''
  for mb in $(seq "$LIMIT_FROM" "$LIMIT_STEP" "$LIMIT_TO"); do
    PEAK=''
    if runs_under "$mb" "${args[@]}"; then
      [ -n "$smallest" ] || smallest=$mb
      line+=" $mb:runs"
    else
      [ -z "$smallest" ] || refused=$((refused + 1))
      line+=" $mb:refused"
    fi
  done
  echo "  $mode:$line"
  [ -n "$smallest" ] || fail "$mode: refused under every limit up to $LIMIT_TO MB"
  figure "limit_$mode" "$smallest" MB "the smallest ulimit -v it ran under"
  figure --zero-ok "limit_${mode}_refused_above" "$refused" limits "refused above the smallest"
  figure "peak_$mode" "$PEAK" MB "VmPeak under $LIMIT_TO MB"
done
stop "$owner"
