#!/usr/bin/env bash
# From an Expose to the repaint on screen: the program at 800x600 with
# -delay 5000000 (five seconds between frames), covered for 200 ms by
# another client's window, EXPOSES times at moments spread over the pause;
# the milliseconds from the uncovering (the unmap done) to the next frame
# presented, and that frame's draw time (frame shim). Figures: expose_repaint
# (median) and expose_repaint_max, expose_draw (median), and
# expose_repaint_over_draw, the two medians' difference.
cd "$(dirname "$0")/../.."
. bench/lib.sh

main_server
echo "== from an Expose to the repaint on screen, -delay 5000000, 800x600"
frames=$TMP/frames
: >"$TMP/expose"
launch pid env ORBITANE_FRAME_TIMES_FILE="$frames" LD_PRELOAD="$FRAME_SHIM" "$ORBITANE" -delay 5000000 \
  -geometry 800x600+0+0
[ -n "$(window_of "$pid")" ] || fail "no window of the program appeared"
sleep 11 # the first frames are drawn
client='' cover='' # set by borrowed_window
borrowed_window 800x600 client cover
xdotool windowunmap --sync "$cover"
# The frame log is read as it grows, without forks: a read with a timeout on
# a pipe that never gets data is the pause between looks.
exec {nap}<> <(:)
exec {log}<"$frames"
for i in $(seq "$EXPOSES"); do
  sleep "$(awk -v i="$i" -v n="$EXPOSES" 'BEGIN { printf "%.2f", 0.5 + 4.5 * (i - 1) / n }')"
  xdotool windowmap --sync "$cover"
  sleep 0.2
  while read -r line <&"$log"; do :; done # frames before the uncovering
  xdotool windowunmap --sync "$cover"
  t0=$EPOCHREALTIME
  line=
  end=$((${EPOCHREALTIME%[.,]*} + 10))
  while ! read -r line <&"$log"; do
    [ "${EPOCHREALTIME%[.,]*}" -lt "$end" ] || break
    read -r -t 0.002 -u "$nap" || true
  done
  t1=$EPOCHREALTIME
  [ -z "$line" ] || awk -v a="$t0" -v b="$t1" -v d="${line#* }" 'BEGIN { printf "%.1f %.1f\n", (b - a) * 1000, d }' >>"$TMP/expose"
done
exec {log}<&- {nap}<&-
stop "$pid" "$client"

[ -s "$TMP/expose" ] || fail "no repaint within 10 s of any of $EXPOSES uncoverings"
repaint=$(cut -d' ' -f1 "$TMP/expose" | median -)
draw=$(cut -d' ' -f2 "$TMP/expose" | median -)
note="$(wc -l <"$TMP/expose") of $EXPOSES uncoverings repainted: $(cut -d' ' -f1 "$TMP/expose" | paste -sd' ')"
figure expose_repaint "$repaint" ms "median; $note"
figure expose_repaint_max "$(cut -d' ' -f1 "$TMP/expose" | sort -n | tail -1)" ms
figure expose_draw "$draw" ms "the repainted frame's draw time, median"
figure --zero-ok expose_repaint_over_draw "$(awk -v r="$repaint" -v d="$draw" 'BEGIN { printf "%.1f", r - d }')" ms
