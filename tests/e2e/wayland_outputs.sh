#!/usr/bin/env bash
# -output NAME on Wayland: -root and -overlay draw only on the outputs of
# the names given, as the compositor names them, and on one of them once it
# comes. Headless sway with two outputs, HEADLESS-1 and HEADLESS-2; outputs
# made later by `swaymsg create_output` are HEADLESS-3, HEADLESS-4, ...
#
#   -root -output HEADLESS-2 -output HEADLESS-3: HEADLESS-2 shows the
#       picture, HEADLESS-1 only sway's grey; one line says no HEADLESS-3 is
#       there, and the program runs on. HEADLESS-3, made then, is drawn;
#       HEADLESS-4, made after it and not named, stays grey. Nothing more is
#       said.
#   -overlay -output HEADLESS-1: the saver on HEADLESS-1, not on HEADLESS-2.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/lib_wayland.sh"
need_helpers SCENE_PROBE

# undrawn OUTPUT: a screenshot of OUTPUT shows sway's grey and nothing else.
undrawn() {
  local f="$WORK/undrawn-$1.ppm"
  shot_output "$1" "$f" || return 1
  [ "$(ppmhist -noheader "$f" | awk '{ print $1, $2, $3 }')" = "$SWAY_GREY" ]
}

# stays_undrawn WHAT OUTPUT: undrawn in each of five screenshots a second
# apart (the program draws tens of frames a second where it draws at all).
stays_undrawn() {
  local i
  for i in 1 2 3 4 5; do
    undrawn "$2" || {
      fail "$1: $2 shows more than sway's grey (screenshot $i)"
      return
    }
    sleep 1
  done
}

# has_output OUTPUT: sway lists OUTPUT.
has_output() { swaymsg -t get_outputs | grep -qF "\"name\": \"$1\""; }

# said NAME: what orbitane, run as NAME, wrote on stderr.
said() { own_lines "$1" | head -c 500; }
warned() { [ "$(grep -c "^$1: -output $2: no output of that name" "$WORK/$1.err")" = 1 ]; }

start_sway two 2 <<'EOF' || { fail "no sway"; finish; }
output HEADLESS-1 resolution 640x480 position 0 0
output HEADLESS-2 resolution 640x480 position 640 0
EOF

# ---- -root, one output named, one named that is not there yet ----
WAYLAND_DEBUG=client start_orbitane orb-named -root -seed 7 -output HEADLESS-2 -output HEADLESS-3
within "$NEVER_S" warned orb-named HEADLESS-3 ||
  fail "-root: no warning line for -output HEADLESS-3 ($(said orb-named))"
expect_picture "-root -output HEADLESS-2" shot_output HEADLESS-2
running "$PID" || fail "-root -output: ended ($(said orb-named))"
stays_undrawn "-root -output HEADLESS-2" HEADLESS-1

sway_do create_output
within "$NEVER_S" has_output HEADLESS-3 || fail "sway made no HEADLESS-3"
expect_picture "-root, HEADLESS-3 named and made later" shot_output HEADLESS-3
sway_do create_output
within "$NEVER_S" has_output HEADLESS-4 || fail "sway made no HEADLESS-4"
stays_undrawn "-root, HEADLESS-4 made later and not named" HEADLESS-4
stays_undrawn "-root, after outputs were made" HEADLESS-1
expect_picture "-root, HEADLESS-2 after outputs were made" shot_output HEADLESS-2

running "$PID" || fail "-root -output: ended ($(said orb-named))"
stop_timed "$PID" TERM
check_stop "-root -output, SIGTERM" orb-named
[ "$(own_lines orb-named | wc -l)" = 1 ] ||
  fail "-root -output: expected the one warning line, got: $(own_lines orb-named)"
# No surface at all on the outputs not named, not even for a moment before
# their names came: one for HEADLESS-2 and one for HEADLESS-3, by
# libwayland's log of the requests.
surfaces=$(grep -c -- '-> zwlr_layer_shell_v1@[0-9]*\.get_layer_surface(' "$WORK/orb-named.err" || true)
[ "$surfaces" = 2 ] || fail "-root -output: $surfaces layer surfaces asked for, expected 2"

# ---- -overlay, one output named ----
start_orbitane orb-saver -overlay -seed 7 -output HEADLESS-1
expect_picture "-overlay -output HEADLESS-1" shot_output HEADLESS-1
stays_undrawn "-overlay -output HEADLESS-1" HEADLESS-2
running "$PID" || fail "-overlay -output: ended ($(said orb-saver))"
stop_timed "$PID" TERM
check_stop "-overlay -output, SIGTERM" orb-saver
[ ! -s "$WORK/orb-saver.err" ] || fail "-overlay -output: said $(head -c 500 "$WORK/orb-saver.err")"
finish
