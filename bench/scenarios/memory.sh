#!/usr/bin/env bash
# The resident set in a 1920x1080 window after MEMORY_SECONDS, by owner
# (bench/account.py: /proc/PID/smaps, and malloc_info written by the frame
# shim on SIGUSR2), of this build, the baseline and a GL program that only
# clears and swaps (the floor: what the platform costs without the scene).
# The scene's own data, the owners known by their sizes, comes from
# bench_frame --scene (a live scene of this build): the grid, the two
# pictures, the texture and the copy of the picture layer. The baseline's
# resident set is split by the same sizes; its total is its own. Figures, in
# MB (2^20 bytes) or as ratios:
#   resident_now, _base, _floor; scene, scene_no_copy, scene_copy
#   over_floor (now minus the floor), over_floor_base, and per byte of the
#   scene (with and without the copy); the same without the libraries' files
#   resident_below_baseline
cd "$(dirname "$0")/../.."
. bench/lib.sh

# memory_snapshot NAME "GRID PICTURES TEXTURE COPY" COMMAND...: the resident
# set of COMMAND by owner (the four in bytes) into $TMP/mem.NAME.json.
memory_snapshot() {
  local name=$1 pid _ bytes
  read -ra bytes <<<"$2"
  shift 2
  launch pid env ORBITANE_MALLOC_INFO_FILE="$TMP/malloc.$name.xml" LD_PRELOAD="$FRAME_SHIM" "$@"
  sleep "$MEMORY_SECONDS"
  kill -USR2 "$pid"
  for _ in $(seq 50); do
    [ -s "$TMP/malloc.$name.xml" ] && break
    sleep 0.1
  done
  [ -s "$TMP/malloc.$name.xml" ] || fail "$name: no malloc_info written after SIGUSR2"
  python3 bench/account.py snapshot "$pid" "$TMP/malloc.$name.xml" $((1920 * 1080 * 4)) "${bytes[@]}" \
    "$TMP/mem.$name.json"
  stop "$pid"
}
# mem NAME KEY: one owner of a snapshot in MB.
mem() { jq -r --arg k "$2" '.[$k]' "$TMP/mem.$1.json" | awk -v mb="$MB" '{ printf "%.1f", $1 / mb }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
in_mb() { awk -v b="$1" -v mb="$MB" 'BEGIN { printf "%.1f", b / mb }'; }

main_server
baseline_program
scene="$(scene_fact grid_bytes) $(scene_fact picture_bytes) $(scene_fact texture_bytes) $(scene_fact copy_bytes)"
read -r grid pictures texture copy <<<"$scene"
# First, so that a scene measured wrong stops the scenario before the minutes of the snapshots.
scene_mb=$(in_mb $((grid + pictures + texture + copy)))
no_copy_mb=$(in_mb $((grid + pictures + texture)))
figure scene "$scene_mb" MB "the grid, two pictures, the texture and the copy: $scene bytes (bench_frame --scene)"
figure scene_no_copy "$no_copy_mb" MB
figure scene_copy "$(in_mb "$copy")" MB "the copy of the picture layer, a texture of the window's size"
echo "== the resident set at 1920x1080 after ${MEMORY_SECONDS} s, by owner (MB = 2^20 bytes)"
memory_snapshot now "$scene" "$ORBITANE" -geometry 1920x1080+0+0
memory_snapshot base "$scene" "$BASE_ORBITANE" -geometry 1920x1080+0+0
memory_snapshot floor "0 0 0 0" "$BENCH_FRAME" --floor $((MEMORY_SECONDS + 10)) --sizes 1920x1080
python3 bench/account.py table now="$TMP/mem.now.json" "$BASELINE=$TMP/mem.base.json" floor="$TMP/mem.floor.json"

figure resident_now "$(mem now total)" MB "after ${MEMORY_SECONDS} s"
figure resident_base "$(mem base total)" MB "$BASELINE"
figure resident_floor "$(mem floor total)" MB "a GL program that only clears and swaps"
for files in "" _no_files; do
  key=total
  [ -z "$files" ] || key="total without files"
  over=$(minus "$(mem now "$key")" "$(mem floor "$key")")
  note="resident minus the floor's"
  [ -z "$files" ] || note="$note, the libraries' files left out"
  figure "over_floor$files" "$over" MB "$note"
  figure "over_floor${files}_per_scene" "$(ratio "$over" "$scene_mb")" x "of the scene's $scene_mb MB"
  figure "over_floor${files}_per_scene_no_copy" "$(ratio "$over" "$no_copy_mb")" x "of the scene's $no_copy_mb MB without the copy"
done
figure over_floor_base "$(minus "$(mem base total)" "$(mem floor total)")" MB "$BASELINE's resident minus the floor's"
figure --zero-ok resident_below_baseline "$(minus "$(mem base total)" "$(mem now total)")" MB "against $BASELINE"
