#!/usr/bin/env bash
# Frames of the real program in small windows, a settings preview's size
# among them, from 1 s to 8 s after the first: while every snake has its
# full trail the driver's record of a frame is largest, and a heap that is
# handed back after each frame makes every frame fault it in again.
# real_frames_<size>_1_8s_median and _p99.
cd "$(dirname "$0")/../.."
. bench/lib.sh

main_server
echo "== frames of the real program in small windows, 1-8 s"
for size in 400x300 800x600; do
  launch pid env ORBITANE_FRAME_TIMES_FILE="$TMP/frames.$size" LD_PRELOAD="$FRAME_SHIM" \
    "$ORBITANE" -geometry "$size+0+0"
  sleep 9
  stop "$pid"
  frame_figures "real_frames_${size}_1_8s" "$TMP/frames.$size" 1 8
done
