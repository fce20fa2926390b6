#!/usr/bin/env bash
# The Wayland backend against real compositors, each of its own
# (lib_wayland.sh): headless sway (a layer shell, screenshots of one output,
# a virtual keyboard, and a pointer once wayland_mouse plugs one in) and
# Weston (no layer shell). What each output shows is judged from
# screenshots by the analyser (whole_picture); what the program sent and
# received, where a screenshot cannot tell, from libwayland's own log of it
# (WAYLAND_DEBUG=client, on stderr, each line stamped in milliseconds).
#
# The cases, by compositor:
#   sway, one output:  our own window drawn; SIGTERM; -dual's two windows,
#                      each drawn; a background covered
#                      by a fullscreen window draws nothing; -overlay covers
#                      a fullscreen window and ends on the first key or
#                      motion after its grace, never within it; under
#                      swayidle, with -w and without, a second saver
#                      stands down; the compositor ended: we end.
#   sway, French layout: quit keys by the symbols on the keys (the table
#                      window.sh has for X11); a letter where Escape's
#                      code is ends nothing.
#   sway, two outputs: -root, a whole picture of its own on each; an output
#                      added while running; an inherited connection
#                      (WAYLAND_SOCKET) closed by the other side; the
#                      compositor killed: we end.
#   sway, three outputs: -overlay ignores all input until its grace after
#                      the last output's first frame is shown.
#   sway, scale 2:     a buffer of twice the output's logical size, and the
#                      frame-rate text in the lower left corner, in buffers
#                      of our own and through EGL's surface as on a GPU.
#   sway in sway:      outputs plugged and unplugged 20 times.
#   Weston:            -root refused; -overlay as a fullscreen window.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/lib_wayland.sh"
need_helpers SCENE_PROBE WAYLAND_RELAY WAYLAND_MOUSE WAYLAND_KEYS EGL_GPU_LIB

# A fault that keeps drawing while hidden draws one frame per frame
# callback, tens a second, and costs 10-30 % of a core; hidden, the scene's
# worker alone costs 1-2 % (tools/bench.sh has the figures).
HIDDEN_FRAMES_MAX=2
HIDDEN_CPU_MAX=8
CPU_S=10
CLOCK_TICKS=$(getconf CLK_TCK)

# cpu_percent PID SECONDS: the share of one core PID used over SECONDS, in %.
cpu_percent() {
  local a b
  a=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  sleep "$2"
  b=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  awk -v t=$((b - a)) -v hz="$CLOCK_TICKS" -v s="$2" 'BEGIN { printf "%.1f\n", t * 100 / hz / s }'
}

# frames_sent NAME: the frames orbitane, run as NAME with WAYLAND_DEBUG=client, has sent so far.
frames_sent() { grep -c -- '-> wl_surface@[0-9]*\.attach(wl_buffer' "$WORK/$1.err" || true; }

# frames_stopped NAME: no frame sent for a second.
frames_stopped() {
  local n
  n=$(frames_sent "$1")
  sleep 1
  [ "$(frames_sent "$1")" = "$n" ]
}

# frames_more NAME N: more than N frames sent.
frames_more() { [ "$(frames_sent "$1")" -gt "$2" ]; }

# in_tree TEXT: sway's tree of outputs and windows holds TEXT (a quoted field).
in_tree() { swaymsg -t get_tree | grep -qF "$1"; }
app_shown() { in_tree "\"app_id\": \"$1\""; }

# grace_verdict NAME EVENT_RE: from the log of orbitane run as NAME, "IN
# LAST": how many input events (lines matching EVENT_RE) came less than the
# grace after it sent its first frame, and how many ms after that frame the
# last came; "none" without a frame or an input after it. The stamps
# ("[%7u.%03u]") count microseconds in 32 bits, so they wrap every 4295 s.
grace_verdict() {
  awk -v re="$2" -v grace="$INPUT_GRACE_MS" '
    function ms(line) { sub(/^\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
    first == "" && /-> wl_surface@[0-9]+\.attach\(wl_buffer/ { first = ms($0) }
    first != "" && $0 ~ re {
      d = ms($0) - first
      if (d < 0) d += 4294967.296
      if (d < grace) n++
      last = d
    }
    END { if (last == "") print "none"; else printf "%d %d\n", n, last }' "$WORK/$1.err"
}

# grace_outcome WHAT NAME IN AFTER SINCE: judges a run of -overlay, as NAME,
# under a stream of input: the status (RC, from wait_exit), IN inputs that
# came within the grace, and the input that ended it AFTER ms after SINCE,
# the moment the grace counts from. Fails what is wrong; returns 1 when no
# input came within the grace, so that the run shows nothing of it (a
# loaded machine) and is run again.
grace_outcome() {
  local what=$1 name=$2 within=$3 after=$4 since=$5
  if [ "$RC" != 0 ]; then
    fail "$what: status $RC, expected 0 on input after the grace ($(own_lines "$name"))"
  elif [ "$after" -lt "$INPUT_GRACE_MS" ]; then
    fail "$what: ended on input $after ms after $since, within the grace"
  elif [ "$within" = 0 ]; then
    echo "$what: no input within the grace, again"
    return 1
  else
    echo "$what: $within inputs within the grace ignored; ended on one $after ms after $since"
  fi
  [ -z "$(own_lines "$name")" ] || fail "$what: said $(own_lines "$name")"
}

# ======== sway, one output ========
start_sway one 1 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 800x600 position 0 0
default_border none
EOF
one_pid=$COMPOSITOR_PID

# Our own window: an xdg_toplevel with our name, which sway tiles over the
# whole output, drawn with the picture laid out for its size.
start_orbitane orb-window
within "$NEVER_S" app_shown orb-window || fail "own window: no window with app_id orb-window"
within "$NEVER_S" in_tree '"name": "orb-window"' || fail "own window: its title is not orb-window"
expect_picture "own window" shot_output HEADLESS-1
stop_timed "$PID" TERM
check_stop "own window, SIGTERM" orb-window
[ ! -s "$WORK/orb-window.err" ] || fail "own window: said $(head -c 300 "$WORK/orb-window.err")"

# -dual: two windows, the second named as on X11, each sent a frame.
WAYLAND_DEBUG=client start_orbitane orb-dual -dual
within "$NEVER_S" in_tree '"name": "orb-dual (2)"' || fail "-dual: no second window named orb-dual (2)"
within "$NEVER_S" in_tree '"name": "orb-dual"' || fail "-dual: no first window named orb-dual"
drawn_surfaces() { grep -o -- '-> wl_surface@[0-9]*\.attach(wl_buffer' "$WORK/orb-dual.err" | sort -u | wc -l; }
both_drawn() { [ "$(drawn_surfaces)" -ge 2 ]; }
within "$NEVER_S" both_drawn || fail "-dual: frames sent to $(drawn_surfaces) surfaces, expected 2"
stop_timed "$PID" TERM
check_stop "-dual, SIGTERM" orb-dual

# A background under a fullscreen window: sway sends it no frame callbacks,
# so it draws no frame and costs only its worker; when the window goes it
# draws again.
WAYLAND_DEBUG=client start_orbitane orb-bg -root
bg=$PID
within "$SCREEN_S" frames_more orb-bg 10 || fail "covered -root: fewer than 10 frames while shown"
echo "covered -root: shown, $(cpu_percent "$bg" "$CPU_S") % of a core"
start_orbitane orb-fs
fs=$PID
within "$NEVER_S" app_shown orb-fs || fail "covered -root: no fullscreen window"
sway_do '[app_id="orb-fs"] fullscreen enable'
within "$NEVER_S" in_tree '"fullscreen_mode": 1' || fail "covered -root: the window did not go fullscreen"
# The frame asked for before the window came may still be drawn.
within "$NEVER_S" frames_stopped orb-bg || fail "covered -root: still drawing under a fullscreen window"
n=$(frames_sent orb-bg)
cpu=$(cpu_percent "$bg" "$CPU_S")
frames=$(($(frames_sent orb-bg) - n))
echo "covered -root: covered, $frames frames and $cpu % of a core in $CPU_S s"
[ "$frames" -le "$HIDDEN_FRAMES_MAX" ] || fail "covered -root: $frames frames in $CPU_S s under a fullscreen window"
awk -v c="$cpu" -v max="$HIDDEN_CPU_MAX" 'BEGIN { exit !(c <= max) }' || fail "covered -root: $cpu % of a core under a fullscreen window"
stop_timed "$fs" TERM
check_stop "fullscreen own window, SIGTERM" orb-fs
n=$(frames_sent orb-bg)
within "$NEVER_S" frames_more orb-bg "$n" || fail "covered -root: no frame once the fullscreen window went"
[ -z "$(own_lines orb-bg)" ] || fail "covered -root: said $(own_lines orb-bg)"
stop_timed "$bg" TERM
check_stop "covered -root, SIGTERM" orb-bg

# -overlay over another client's fullscreen window (black, with a
# triangle): the output shows our picture alone, until SIGTERM.
weston-simple-egl -f >"$WORK/simple-egl.log" 2>&1 &
CLEANUP_PIDS+=("$!")
egl=$!
within "$NEVER_S" app_shown org.freedesktop.weston.simple-egl || fail "-overlay: no fullscreen window under it"
start_orbitane orb-cover -overlay
expect_picture "-overlay over a fullscreen window" shot_output HEADLESS-1
stop_timed "$PID" TERM
check_stop "-overlay, SIGTERM" orb-cover
[ ! -s "$WORK/orb-cover.err" ] || fail "-overlay: said $(head -c 300 "$WORK/orb-cover.err")"
kill "$egl" 2>/dev/null || true

# -overlay ended by input: a stream of key presses or of pointer motion
# starts before the first frame. Input within the grace must not end it,
# the first after the grace must, with status 0. A run whose input reached
# it only after the grace shows nothing of the grace (a loaded machine), so
# it is run again. The headless seat has no devices: a mouse is plugged in
# for the whole run, and the keys come from virtual keyboards, one for a
# key once the program is connected, which comes and goes as a keyboard
# unplugged does, then another for the whole stream, so that no press is
# lost while it comes.
"$WAYLAND_MOUSE" >"$WORK/mouse.out" 2>&1 &
mouse=$!
CLEANUP_PIDS+=("$mouse")
within "$NEVER_S" grep -qs plugged "$WORK/mouse.out" || fail "-overlay: no mouse plugged in"
# The events that carry input in the log: any of them may end it, the
# other kind too (a key stream's last keys can reach the pointer's run).
event='wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, [0-9]+, 1\)|wl_pointer@[0-9]+\.motion\('
for input in key pointer; do
  for attempt in 1 2 3; do
    name=orb-$input-$attempt
    # The last saver was ended by input: one started at once would stand down.
    sleep "$(((STALE_IDLE_MS + 500) / 1000))"
    WAYLAND_DEBUG=client start_orbitane "$name" -overlay
    if [ "$input" = key ]; then
      within "$NEVER_S" grep -q 'wl_seat@[0-9]*\.capabilities' "$WORK/$name.err" || true
      wtype x
      keys=(-s 300)
      for _ in $(seq 300); do keys+=(x -s 100); done
      # Not through the bounding function: its subshell would be what $! names,
      # and killing that would leave the stream typing into the next cases.
      command wtype "${keys[@]}" &
      stream=$!
      CLEANUP_PIDS+=("$stream")
      wait_exit "$PID"
      kill "$stream" 2>/dev/null || true
      wait "$stream" 2>/dev/null || true
    else
      end=$((SECONDS + NEVER_S))
      while running "$PID" && [ "$SECONDS" -lt "$end" ]; do
        sway_do seat seat0 cursor move 1 1
        sleep 0.1
      done
      wait_exit "$PID"
    fi
    verdict=$(grace_verdict "$name" "$event")
    read -r within_grace last <<<"$verdict"
    if [ "$verdict" = none ]; then
      fail "-overlay, $input: ended before any input reached it (status $RC; $(own_lines "$name"))"
      break
    fi
    grace_outcome "-overlay, $input" "$name" "$within_grace" "$last" "its first frame" || continue
    break
  done
  [ "$attempt" != 3 ] || [ "$within_grace" != 0 ] || fail "-overlay, $input: input never came within the grace"
done

# swayidle runs the saver as the README says, with -w and without: the
# pointer moves as the saver starts (let go by under the grace, but the
# compositor counts it as activity, so swayidle sees the user idle again
# while the saver runs), then, after an idle time, once more to end it.
# Without -w swayidle starts a second saver while the first runs; with -w
# it starts one as soon as the first has ended. Either must stand down at
# once (status 0, its one line), and the first must end on the input with
# status 0, saying nothing. A wrapper logs each saver's start and end. The
# idle time is above the bound for a stale start (one_saver.h), so the
# checks are made before swayidle's next real idle comes.
IDLE_S=5
for wait_flag in -w no-w; do
  log=$WORK/idle-$wait_flag
  : >"$log"
  printf '#!/bin/sh\necho "start $$" >>"%s"\n"%s" -overlay 2>"%s.$$.err"\necho "end $$ $?" >>"%s"\n' \
    "$log" "$ORBITANE" "$log" "$log" >"$log.sh"
  chmod +x "$log.sh"
  flags=()
  [ "$wait_flag" = -w ] && flags=(-w)
  swayidle "${flags[@]}" timeout "$IDLE_S" "$log.sh" >"$log.swayidle" 2>&1 &
  idle=$!
  CLEANUP_PIDS+=("$idle")
  within $((IDLE_S + NEVER_S)) grep -q '^start' "$log" || fail "swayidle $wait_flag: no saver started"
  first=$(awk '/^start/ { print $2; exit }' "$log")
  sway_do seat seat0 cursor move 1 1 # within the grace
  # The user idle again, long enough for swayidle to act on it.
  sleep $((IDLE_S + 2))
  grep -q "^end $first" "$log" && fail "swayidle $wait_flag: the saver ended on input within its grace"
  end=$((SECONDS + NEVER_S))
  while ! grep -q "^end $first" "$log" && [ "$SECONDS" -lt "$end" ]; do
    sway_do seat seat0 cursor move 1 1
    sleep 0.2
  done
  # Before swayidle's next real idle: every saver but the first has stood
  # down, and none runs.
  sleep 2
  kill "$idle" 2>/dev/null || true
  wait "$idle" 2>/dev/null || true
  starts=$(grep -c '^start' "$log" || true)
  ends=$(grep -c '^end' "$log" || true)
  echo "swayidle $wait_flag: $starts savers started, $ends ended: $(tr '\n' ' ' <"$log")"
  grep -q "^end $first 0\$" "$log" || fail "swayidle $wait_flag: the saver did not end on input with status 0 ($(tr '\n' ' ' <"$log"))"
  [ ! -s "$log.$first.err" ] || fail "swayidle $wait_flag: the saver said $(head -c 300 "$log.$first.err")"
  [ "$starts" = "$ends" ] || fail "swayidle $wait_flag: a saver still runs ($(tr '\n' ' ' <"$log"))"
  [ "$starts" -ge 2 ] || fail "swayidle $wait_flag: swayidle started no second saver: the case was not met"
  while read -r _ pid rc; do
    [ "$pid" = "$first" ] && continue
    if [ "$rc" != 0 ] || ! grep -q 'a saver already runs' "$log.$pid.err" || [ "$(wc -l <"$log.$pid.err")" != 1 ]; then
      fail "swayidle $wait_flag: a second saver did not stand down: status $rc, said $(head -c 300 "$log.$pid.err")"
    fi
  done < <(grep '^end' "$log")
done
kill "$mouse" 2>/dev/null || true

# The compositor ends: our own window ends with it, with status 0 and one line.
start_orbitane orb-sway-term
within "$NEVER_S" app_shown orb-sway-term || fail "sway ended: no window"
kill -TERM "$one_pid"
wait_exit "$PID"
check_end "sway ended under our own window" orb-sway-term "$RC" 0 \
  "the Wayland compositor closed the connection; exiting"

# ======== sway, a French keyboard layout ========
# Keys end our own window by the symbols the user's layout puts on them, as
# on X11 (window.sh has the same table): on AZERTY the key labelled "a" sits
# where q sits on QWERTY, and "q" where "a" does. Keys come by their kernel
# codes from a keyboard plugged into the seat with a keymap of its own
# (wayland_keys): the seat's layout is French, and so is that keyboard's
# keymap, as a user's keyboard would have it. A key that must leave the
# window running has done so once a frame was sent after it came: the loop
# applies input before it draws. The keys that end it then must, status 0.
start_sway layout 1 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 640x480 position 0 0
input type:keyboard xkb_layout fr
EOF
# A keymap with a letter where a standard one has Escape (code 1).
cat >"$WORK/letter-at-escape.xkb" <<'EOF'
xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" key <ESC> { [ x ] }; };
};
EOF
# key_seen NAME CODE: orbitane run as NAME (WAYLAND_DEBUG=client) was told
# of a press of CODE, and sent a frame after it.
key_seen() {
  awk -v code="$2" '
    $0 ~ "wl_keyboard@[0-9]+\\.key\\([0-9]+, [0-9]+, " code ", 1\\)" { seen = 1 }
    seen && /-> wl_surface@[0-9]+\.attach\(/ { drawn = 1 }
    END { exit !drawn }' "$WORK/$1.err"
}
# keys_sent N: the keyboard has handed the compositor N lines of keys.
keys_sent() { [ "$(grep -c '^sent' "$WORK/keys.out" || true)" -ge "$1" ]; }
# The case | the keyboard's keymap (an xkb layout, or @FILE) | key codes
# pressed one after another that must leave it running | codes pressed
# together that must end it (16 is q's place on QWERTY, 30 a's, 46 c's,
# 1 Escape's, 29 the left Control).
key_cases=(
  "French: a at q's place keeps it, q at a's place ends it|fr|16|30"
  "French: c keeps it, Ctrl-C ends it|fr|46|29 46"
  "French: Escape ends it|fr||1"
  "US: a keeps it, q ends it|us|30|16"
  "a letter at Escape's code keeps it|@$WORK/letter-at-escape.xkb|1|16"
)
k=0
for row in "${key_cases[@]}"; do
  IFS='|' read -r what keymap keep end <<<"$row"
  k=$((k + 1))
  name=orb-keys-$k
  rm -f "$WORK/keys.in"
  mkfifo "$WORK/keys.in"
  "$WAYLAND_KEYS" "$keymap" <"$WORK/keys.in" >"$WORK/keys.out" 2>&1 &
  keyboard=$!
  CLEANUP_PIDS+=("$keyboard")
  exec 3>"$WORK/keys.in"
  within "$NEVER_S" grep -qs plugged "$WORK/keys.out" || fail "$what: no keyboard plugged in"
  WAYLAND_DEBUG=client start_orbitane "$name"
  within "$NEVER_S" grep -Eq 'wl_keyboard@[0-9]+\.enter\(' "$WORK/$name.err" ||
    fail "$what: the window never had the keyboard"
  sent=0 ok=1
  for code in $keep; do
    running "$PID" || break
    echo "$code" >&3
    sent=$((sent + 1))
    within "$NEVER_S" keys_sent "$sent" || fail "$what: key $code not sent"
    within "$NEVER_S" key_seen "$name" "$code" || fail "$what: no frame after key $code"
    running "$PID" || { fail "$what: ended on key $code ($(own_lines "$name"))"; ok=0; }
  done
  echo "$end" >&3
  wait_exit "$PID"
  exec 3>&-
  wait "$keyboard" 2>/dev/null || true
  if [ "$RC" != 0 ]; then
    fail "$what: status $RC after keys $end, expected 0 ($(own_lines "$name"))"
  elif [ "$ok" = 1 ]; then
    echo "$what: ran on ${keep:-no key}, ended on $end"
  fi
  [ -z "$(own_lines "$name")" ] || fail "$what: said $(own_lines "$name")"
done

# ======== sway, two outputs of different sizes ========
start_sway two 2 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 800x600 position 0 0
output HEADLESS-2 resolution 640x480 position 800 0
EOF
two_pid=$COMPOSITOR_PID

# -root: each output a whole picture of its own. The scenes are made in
# turn, in the order the compositor announced the outputs, before any frame,
# from the one engine seeded by -seed: each output
# shows the roses of its own scene, along orbits laid out for its own size.
seed=$(date +%s)
start_orbitane orb-root -root -seed "$seed"
outputs=(HEADLESS-1 HEADLESS-2)
for out in "${outputs[@]}"; do expect_picture "-root, $out" shot_output "$out"; done
# Screenshots of each output a second apart, 20 at least, and more until
# each has shown ROSES_GROWN_GENERATION (lib.sh), when every rose has had
# its time; a stalled scene never gets there, an idle machine in 18 s.
declare -A shots=() last=()
end=$((SECONDS + 180)) round=0
while [ "$SECONDS" -lt "$end" ] && running "$PID"; do
  low=$ROSES_GROWN_GENERATION round=$((round + 1))
  for out in "${outputs[@]}"; do
    f="$WORK/$out-$round.ppm"
    if shot_output "$out" "$f"; then
      shots[$out]+=" $f"
      last[$out]=$(generation "$f")
    fi
    [ "${last[$out]:--1}" -ge "$low" ] || low=${last[$out]:--1}
  done
  n=$(wc -w <<<"${shots[HEADLESS-1]:-}")
  [ "$n" -ge 20 ] && [ "$low" -ge "$ROSES_GROWN_GENERATION" ] && break
  sleep 1
done
for k in "${!outputs[@]}"; do
  out=${outputs[k]}
  read -r -a pieces <<<"${shots[$out]:-}"
  [ "${last[$out]:--1}" -ge "$ROSES_GROWN_GENERATION" ] ||
    fail "-root, $out: generation ${last[$out]:--1} after ${#pieces[@]} screenshots, not $ROSES_GROWN_GENERATION"
  [ "${#pieces[@]}" -ge 20 ] || { fail "-root, $out: only ${#pieces[@]} screenshots"; continue; }
  read -r _ nroses share < <("$SCENE_PROBE" roses-of "$k" "$seed" "$seed" "${pieces[@]}")
  echo "-root, $out: scene $k has $nroses roses, best shown share $share"
  awk -v b="$share" 'BEGIN { exit !(b >= 0.25) }' ||
    fail "-root, $out: no rose of scene $k shows along its orbit (best share $share)"
done

# An output added while running gets a scene of its own.
sway_do create_output
expect_picture "-root, an output added" shot_output HEADLESS-3
running "$PID" || fail "-root: ended ($(head -c 300 "$WORK/orb-root.err"))"
[ ! -s "$WORK/orb-root.err" ] || fail "-root: said $(head -c 300 "$WORK/orb-root.err")"
stop_timed "$PID" TERM
check_stop "-root, SIGTERM" orb-root

# A connection handed over in WAYLAND_SOCKET, as a lock screen hands one to
# the program drawing its background: a background on every output, and
# the end, with status 0 and one line, when the other side closes it.
ln -sf "$ORBITANE" "$WORK/orb-inherited"
"$WAYLAND_RELAY" "$WORK/relay.pid" "$WORK/orb-inherited" \
  >"$WORK/orb-inherited.out" 2>"$WORK/orb-inherited.err" &
PID=$!
CLEANUP_PIDS+=("$PID")
for out in "${outputs[@]}"; do expect_picture "WAYLAND_SOCKET, $out" shot_output "$out"; done
kill -TERM "$(cat "$WORK/relay.pid")"
wait_exit "$PID"
check_end "WAYLAND_SOCKET closed" orb-inherited "$RC" 0 \
  "the Wayland compositor closed the connection; exiting"

# The compositor killed: the background ends, with status 0 and one line.
start_orbitane orb-sway-kill -root
expect_picture "-root before sway is killed" shot_output HEADLESS-1
{ kill -KILL "$two_pid" && wait "$two_pid"; } 2>/dev/null || true # no word of the kill from the shell
wait_exit "$PID"
check_end "sway killed under -root" orb-sway-kill "$RC" 0 \
  "the Wayland compositor closed the connection; exiting"

# ======== sway, three outputs: the saver's grace ========
# -overlay on three outputs, sent pointer motion every 100 ms from before
# its start. Its first frames reach the compositor one output after the
# other, and the grace counts from when every output shows the saver: the
# frame callback that answers each output's first frame. No input may end
# it before the grace after the last of those callbacks; the first after it
# ends it with status 0. A run where no input came within the grace shows
# nothing of it (a loaded machine), so it is run again.
start_sway three 3 <<'EOF2' || fail "no sway with three outputs"
output HEADLESS-1 resolution 640x480 position 0 0
output HEADLESS-2 resolution 640x480 position 640 0
output HEADLESS-3 resolution 640x480 position 1280 0
EOF2
three_pid=$COMPOSITOR_PID
"$WAYLAND_MOUSE" >"$WORK/mouse3.out" 2>&1 &
mouse=$!
CLEANUP_PIDS+=("$mouse")
within "$NEVER_S" grep -qs plugged "$WORK/mouse3.out" || fail "-overlay on three outputs: no mouse plugged in"

# shown_verdict NAME: from the log of orbitane run as NAME, "SURFACES SHOWN
# IN LAST": how many surfaces had a first frame shown (the callback asked
# with a surface's first frame, answered), the ms stamp of the last such
# answer, how many motion events came before the grace after it, and the
# stamp of the last motion; "none" without a frame shown or any motion.
shown_verdict() {
  awk -v grace="$INPUT_GRACE_MS" '
    function ms(line) { sub(/^\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
    match($0, /-> wl_surface@[0-9]+\.frame\(new id wl_callback@[0-9]+\)/) {
      split(substr($0, RSTART, RLENGTH), f, /[@.()]/)
      s = f[2]; c = f[5]
      if (!(s in asked)) { asked[s] = 1; pending[c] = s }
    }
    match($0, /wl_callback@[0-9]+\.done\(/) {
      split(substr($0, RSTART, RLENGTH), f, /[@.]/)
      c = f[2]
      if (c in pending) { shown[pending[c]] = ms($0); delete pending[c]; n++ }
    }
    /wl_pointer@[0-9]+\.motion\(/ { t[++m] = ms($0) }
    END {
      if (!n || !m) { print "none"; exit }
      for (s in shown) if (shown[s] > all) all = shown[s]
      for (i = 1; i <= m; i++) if (t[i] < all + grace) before++
      printf "%d %d %d %d\n", n, all, before, t[m]
    }' "$WORK/$1.err"
}
for attempt in 1 2 3; do
  name=orb-three-$attempt
  (while :; do sway_do seat seat0 cursor move 1 1; sleep 0.1; done) &
  stream=$!
  CLEANUP_PIDS+=("$stream")
  WAYLAND_DEBUG=client start_orbitane "$name" -overlay
  wait_exit "$PID"
  kill "$stream" 2>/dev/null || true
  verdict=$(shown_verdict "$name")
  read -r surfaces shown before last <<<"$verdict"
  if [ "$verdict" = none ] || [ "$surfaces" != 3 ]; then
    fail "-overlay on three outputs: a first frame shown on ${surfaces:-no} surfaces, expected 3, and input after it (status $RC; $(own_lines "$name"))"
    break
  fi
  grace_outcome "-overlay on three outputs" "$name" "$before" $((last - shown)) \
    "the last output's first frame was shown" || continue
  break
done
[ "$attempt" != 3 ] || [ "${before:-0}" != 0 ] || fail "-overlay on three outputs: input never came within the grace"
kill "$mouse" 2>/dev/null || true
{ kill -TERM "$three_pid" && wait "$three_pid"; } 2>/dev/null || true

# ======== sway, scale 2 ========
# The output is 400 x 300 to clients, 800 x 600 in pixels: the surface
# takes buffer scale 2 and buffers of 800 x 600, and the screenshot, at the
# output's pixels, shows the picture laid out for 800 x 600.
start_sway scaled 1 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 800x600 position 0 0 scale 2
EOF
# Where Mesa draws in software, frames go in buffers of our own (a memfd
# named orbitane-frame); on a GPU through an EGL surface, with a blit from
# the kept frame and a swap, which EGL_GPU_LIB makes the program take here.
frame_memory() { grep -c 'memfd:orbitane-frame' "/proc/$1/maps" || true; }
scaled_case() {
  local what=$1 name=$2 want_memory=$3 sizes scales
  expect_picture "$what" shot_output HEADLESS-1
  sizes=$(grep -o -- '-> wl_shm_pool@[0-9]*\.create_buffer([^)]*)' "$WORK/$name.err" |
    awk -F', ' '{ print $3 "x" $4 }' | sort -u | tr '\n' ' ')
  scales=$(grep -o -- 'set_buffer_scale([0-9]*)' "$WORK/$name.err" | sort -u | tr '\n' ' ')
  echo "$what: buffers $sizes; $scales; $(frame_memory "$PID") mappings of our frame buffers"
  [ "$sizes" = "800x600 " ] || fail "$what: buffers of ${sizes:-no size seen}, expected 800x600 alone"
  [ "$scales" = "set_buffer_scale(2) " ] || fail "$what: ${scales:-no buffer scale set}, expected 2 alone"
  if [ "$want_memory" = ours ]; then
    [ "$(frame_memory "$PID")" -gt 0 ] || fail "$what: frames not in buffers of our own"
  else
    [ "$(frame_memory "$PID")" = 0 ] || fail "$what: frames in buffers of our own, not EGL's"
  fi
  stop_timed "$PID" TERM
  check_stop "$what, SIGTERM" "$name"
}
# white_in FILE X Y W H: the pure white pixels in that rectangle of a PPM.
white_in() {
  pnmcut -left "$2" -top "$3" -width "$4" -height "$5" "$1" | ppmtopgm | pnmnoraw |
    tr -s ' \n' '\n' | awk 'NR > 4 && $1 == 255 { n++ } END { print n + 0 }'
}
# The frame-rate text is white, in the lower left corner: a frame that
# reached the compositor upside down shows it in the upper left.
text_below() {
  shot_output HEADLESS-1 "$WORK/fps.ppm" || return 1
  below=$(white_in "$WORK/fps.ppm" 0 570 200 30)
  above=$(white_in "$WORK/fps.ppm" 0 0 200 30)
  [ "$below" -ge 10 ] && [ "$below" -gt $((4 * above)) ]
}
fps_case() {
  local what=$1 name=$2 below=0 above=0
  within "$SCREEN_S" text_below || fail "$what: $below white pixels in the lower left corner, $above in the upper left"
  echo "$what: $below white pixels in the lower left corner, $above in the upper left"
  stop_timed "$PID" TERM
  check_stop "$what, SIGTERM" "$name"
}
WAYLAND_DEBUG=client start_orbitane orb-scaled -root
scaled_case "-root at scale 2" orb-scaled ours
start_orbitane orb-fps -root -fps
fps_case "-root -fps" orb-fps
WAYLAND_DEBUG=client LD_PRELOAD=$EGL_GPU_LIB start_orbitane orb-gpu -root
scaled_case "-root at scale 2, the GPU's way" orb-gpu egl
LD_PRELOAD=$EGL_GPU_LIB start_orbitane orb-gpu-fps -root -fps
fps_case "-root -fps, the GPU's way" orb-gpu-fps

# ======== outputs plugged and unplugged ========
# sway 1.7 cannot unplug a headless output, but a sway nested in another
# (the wayland backend) has one output per window there, and the output
# goes when its window is closed. The records and scenes of outputs gone
# are reused, so no worker thread is added, and the resident set stays
# where it was. Whether each new output is drawn is not asked here (the
# two-output case above shows an added output drawn).
#
# The nested sway (wlroots 0.15) can stop for good, which beside two busy
# loops happened within 20 to 90 plugs: when, in one turn of its event
# loop, its connection to the outer sway is readable and an IPC command
# (create_output) itself reads that connection, it then waits in poll for
# data already read, and nothing but a new event from the outer sway ends
# the wait; its IPC answers no one meanwhile (swaymsg waits in connect).
# orbitane, a client of the nested sway, only waits for frame callbacks.
# The case then says so and wakes it with such an event: a configure, its
# window on the outer sway made fullscreen and back. If it still does not
# answer, the case fails.
PLUGS=20
# Leaking the buffers of each output gone (4 MB and more each) grows the
# resident set by 80 MB and more over 20 plugs; the heap's own spread was
# 10-27 MB in loaded runs.
RSS_GROWTH_MAX_KB=$((40 * 1024))
start_sway outer 1 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 1280x720 position 0 0
default_border none
EOF
outer_sock=$SWAYSOCK
start_sway inner 1 WLR_BACKENDS=wayland WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" </dev/null ||
  { fail "no nested sway"; finish; }
inner_pid=$COMPOSITOR_PID
start_orbitane orb-plug -root
expect_picture "-root in nested sway" shot_output WL-1
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$PID/status"; }
workers() { grep -lx orbitane-worker /proc/"$PID"/task/*/comm | wc -l; }
output_there() { swaymsg -t get_outputs | grep -q "\"$1\""; }
output_gone() {
  local outputs
  outputs=$(swaymsg -t get_outputs) && ! grep -q "\"$1\"" <<<"$outputs"
}
# follows N PREDICATE OUTPUT: the nested sway's outputs come to pass
# PREDICATE within NEVER_S; if they do not because it stopped answering,
# it is woken once (above) and they are given NEVER_S again.
follows() {
  within "$NEVER_S" "${@:2}" && return 0
  within "$NEVER_S" swaymsg -t get_version >/dev/null 2>&1 && return 1
  echo "plug $1: the nested sway stopped answering, waiting in $(cat "/proc/$inner_pid/wchan" 2>/dev/null || echo '?');" \
    "waking it with a configure from the outer sway"
  wakes=$((wakes + 1))
  sway_do -s "$outer_sock" '[title="wlroots - WL-1"] fullscreen toggle'
  sway_do -s "$outer_sock" '[title="wlroots - WL-1"] fullscreen toggle'
  within "$NEVER_S" swaymsg -t get_version >/dev/null 2>&1 || {
    echo "plug $1: the nested sway still does not answer"
    return 1
  }
  within "$NEVER_S" "${@:2}"
}
samples=() wakes=0
for n in $(seq 2 $((PLUGS + 1))); do
  sway_do create_output
  follows "$n" output_there "WL-$n" || fail "plug $n: WL-$n did not come"
  sway_do -s "$outer_sock" "[title=\"wlroots - WL-$n\"] kill"
  follows "$n" output_gone "WL-$n" || fail "plug $n: WL-$n did not go"
  running "$PID" || { fail "plug $n: orbitane ended ($(head -c 300 "$WORK/orb-plug.err"))"; break; }
  samples+=("$(rss)")
  [ "$(workers)" -le 2 ] || fail "plug $n: $(workers) worker threads for two outputs at most"
done
if running "$PID"; then
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  early=$(median "${samples[@]:0:5}")
  late=$(median "${samples[@]: -5}")
  echo "plugged $PLUGS times: resident $early kB early, $late kB late; $(workers) workers; the nested sway woken $wakes times"
  [ $((late - early)) -le "$RSS_GROWTH_MAX_KB" ] || fail "plugged $PLUGS times: resident set grew from $early to $late kB"
  expect_picture "-root in nested sway, after $PLUGS plugs" shot_output WL-1
fi
[ ! -s "$WORK/orb-plug.err" ] || fail "plugs: said $(head -c 300 "$WORK/orb-plug.err")"
stop_timed "$PID" TERM
check_stop "plugs, SIGTERM" orb-plug

# ======== Weston: no layer shell ========
# -root has nothing to draw on: one line naming what is missing, status 1.
# -overlay falls back to a fullscreen window per output.
if start_weston weston 800x600; then
  start_orbitane orb-weston-root -root
  wait_exit "$PID"
  check_end "-root on Weston" orb-weston-root "$RC" 1 "no layer shell \(zwlr_layer_shell_v1\)"
  start_orbitane orb-weston-overlay -overlay
  expect_picture "-overlay on Weston" shot_weston
  stop_timed "$PID" TERM
  check_stop "-overlay on Weston, SIGTERM" orb-weston-overlay
  [ ! -s "$WORK/orb-weston-overlay.err" ] || fail "-overlay on Weston: said $(head -c 300 "$WORK/orb-weston-overlay.err")"
else
  fail "no Weston"
fi

finish
