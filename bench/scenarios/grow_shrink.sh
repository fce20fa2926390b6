#!/usr/bin/env bash
# A 640x480 window grown to 16384x16384 (two whole frames there), then shrunk
# back (20 frames, 2 s), this build (now) and the baseline (base): what the
# driver keeps of the huge buffers, and whether the program still draws.
# Figures per build, in MB: grown_rss_<build> (at 16384x16384),
# shrunk_rss_<build> and shrunk_shm_<build> (SysV shared memory, the XShm
# image of the back buffer); shrunk_lit_<build>, the share of the window
# drawn over (not the black background), and shrunk_moving_<build>, 1 when
# two screenshots a second apart differ.
cd "$(dirname "$0")/../.."
. bench/lib.sh

lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
rss_mb() { awk '/^Rss:/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/smaps_rollup; }

# resize_and_wait_frames WINDOW WIDTH HEIGHT FRAMES SECONDS FILE: resizes
# WINDOW, then waits until FILE (the frame shim's log) has FRAMES more lines,
# or SECONDS have passed.
resize_and_wait_frames() {
  local n _
  n=$(lines "$6")
  xdotool windowsize "$1" "$2" "$3"
  for _ in $(seq $(($5 * 5))); do
    [ "$(lines "$6")" -ge $((n + $4)) ] && break
    sleep 0.2
  done
}

# grow_shrink BUILD BINARY: the figures of one build.
grow_shrink() {
  local build=$1 bin=$2 frames=$TMP/frames.$1 pid w grown rss shm lit moving=0
  launch pid env ORBITANE_FRAME_TIMES_FILE="$frames" LD_PRELOAD="$FRAME_SHIM" "$bin" -geometry 640x480+0+0
  w=$(window_of "$pid")
  [ -n "$w" ] || fail "$build: no window of the program appeared"
  sleep 2
  # three frames after the resize, so two whole ones at that size (seconds each)
  resize_and_wait_frames "$w" 16384 16384 3 120 "$frames"
  grown=$(rss_mb "$pid")
  resize_and_wait_frames "$w" 640 480 20 60 "$frames"
  sleep 2
  rss=$(rss_mb "$pid")
  shm=$(awk '/^[0-9a-f]+-/ { s = /SYSV/ } s && /^Rss:/ { t += $2 } END { printf "%.1f", t / 1024 }' /proc/"$pid"/smaps)
  # Still drawn over at the small size (not the black background) and moving.
  lit=$(xwd -silent -id "$w" | xwdtopnm 2>/dev/null | ppmtopgm | pamthreshold -simple -threshold 0.04 2>/dev/null |
    pamsumm -mean -brief)
  xwd -silent -id "$w" >"$TMP/a.xwd"
  sleep 1
  xwd -silent -id "$w" >"$TMP/b.xwd"
  cmp -s "$TMP/a.xwd" "$TMP/b.xwd" || moving=1
  stop "$pid"
  figure "grown_rss_$build" "$grown" MB "resident at 16384x16384"
  figure "shrunk_rss_$build" "$rss" MB "resident after 20 frames at 640x480"
  figure --zero-ok "shrunk_shm_$build" "$shm" MB "of it SysV shared memory"
  figure --zero-ok "shrunk_lit_$build" "$(awk -v l="$lit" 'BEGIN { printf "%.2f", l }')" "" "share of the window drawn over"
  figure --zero-ok "shrunk_moving_$build" "$moving" "" "1: two screenshots a second apart differ"
}

main_server
baseline_program
echo "== a 640x480 window grown to 16384x16384 (two frames there), then shrunk back (20 frames, 2 s)"
grow_shrink now "$ORBITANE"
grow_shrink base "$BASE_ORBITANE"
