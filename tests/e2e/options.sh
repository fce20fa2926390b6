#!/usr/bin/env bash
# The command line as the real program lives it: a refused argument ends the
# run with the usage, accepted options reach the frame loop, and the errors
# that only a display can reveal (no display, no such window) or that come
# after the display is open (settings that conflict) end it with a message.
# Which arguments are refused and what each value turns into is checked in
# tests/host/settings_test.cpp; -help and -version are in docs.sh.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_xvfb

# Refused: exit status 1, a first line on stderr naming the culprit, then the
# usage; nothing on stdout. Columns: the word the message must contain, then
# the arguments.
while IFS='|' read -r culprit args; do
  read -ra argv <<<"$args"
  rc=0
  timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  first=$(head -1 "$WORK/err")
  [ "$rc" = 1 ] || fail "'$args': exit status $rc, expected 1"
  [[ $first == *"$culprit"* ]] || fail "'$args': first line of stderr does not name '$culprit': $first"
  grep -q '^Usage:' "$WORK/err" || fail "'$args': no usage on stderr"
  [ ! -s "$WORK/out" ] || fail "'$args': wrote to stdout"
done <<'CASES'
-bogus|-fps -bogus
abc|--delay abc
CASES

# Accepted, and the clamped pause takes effect. Beyond the top it is the
# longest pause, so the first frame stays on the window while the scene moves
# on behind it; below 0 it is no pause at all, so the window keeps changing.
# The options that change nothing ride along to show that they are taken and
# harmless. Both runs end at once on SIGTERM, with status 0.
# Columns: the delay, whether two screenshots 3 s apart are the same, more options.
# The pair is taken again until it is as expected, for NEVER_S (lib.sh): the
# first frames may take seconds on a loaded machine, while a wrong pause
# never gives the expected pair (it changes the window all the time, or not
# for 100 s).
same=
# as_expected: two screenshots of W 3 s apart (two generations of the
# picture, dozens of snake sub-steps) are identical or not, as frozen says.
as_expected() {
  shot "$W" "$WORK/a.ppm" && sleep 3 && shot "$W" "$WORK/b.ppm" || return 1
  if cmp -s "$WORK/a.ppm" "$WORK/b.ppm"; then same=yes; else same=no; fi
  [ "$same" = "$frozen" ]
}
while read -r delay frozen more; do
  read -ra argv <<<"$more"
  name="orb-delay$delay"
  start_orbitane "$name" --delay "$delay" -geometry 320x240 "${argv[@]}"
  W=$(find_window "$name")
  { [ -n "$W" ] && wait_drawn "$W"; } || { fail "-delay $delay: nothing drawn ($(head -c 300 "$WORK/$name.err"))"; continue; }
  within "$NEVER_S" as_expected || fail "-delay $delay: screenshots 3 s apart identical: $same, expected $frozen"
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "-delay $delay: SIGTERM gave exit status $RC"
  [ ! -s "$WORK/$name.err" ] || fail "-delay $delay: unexpected stderr: $(head -c 300 "$WORK/$name.err")"
done <<'CASES'
999999999999 yes -count -3 --wireframe
-5 no --fps --no-fps -count 2147483648 --no-wireframe
CASES

# The X conventions, seen from outside: -name is the WM_CLASS instance the
# window is found by, -title its WM_NAME and _NET_WM_NAME (the second window's
# with " (2)"), -visual its visual, drawn in (a DirectColor window shows
# colours only through the colormap orbitane fills); -synchronous is taken.
# Columns: the instance, the visual class, the arguments (TITLE stands for
# the title, with a blank and letters beyond ASCII).
title="Größe 2"
while IFS='|' read -r instance class args; do
  read -ra argv <<<"$args"
  argv=("${argv[@]/#TITLE/$title}")
  start_orbitane "orb-x$instance" "${argv[@]}"
  mapfile -t windows < <(X_WAIT_S=30 xdotool search --sync --classname "^$instance\$" 2>/dev/null)
  { [ "${#windows[@]}" -gt 0 ] && wait_drawn "${windows[0]}"; } ||
    { fail "'$args': nothing drawn ($(head -c 300 "$WORK/orb-x$instance.err"))"; continue; }
  want_title=$title
  for W in "${windows[@]}"; do
    names=$(LC_ALL=C.UTF-8 xprop -id "$W" WM_NAME _NET_WM_NAME)
    [ "$(grep -c "= \"$want_title\"\$" <<<"$names")" = 2 ] ||
      fail "'$args': titles are not '$want_title': $names"
    visual=$(xwininfo -id "$W" | awk '/Visual Class:/ {print $3}')
    [ "$visual" = "$class" ] || fail "'$args': visual class $visual, expected $class"
    want_title="$title (2)"
  done
  kill -TERM "$PID"
  wait_exit "$PID"
  [ "$RC" = 0 ] || fail "'$args': SIGTERM gave exit status $RC"
  [ ! -s "$WORK/orb-x$instance.err" ] || fail "'$args': unexpected stderr: $(head -c 300 "$WORK/orb-x$instance.err")"
done <<'CASES'
saver|TrueColor|-name saver -title TITLE -synchronous -visual truecolor
saver2|DirectColor|--name saver2 --title TITLE --visual DirectColor --dual
CASES

# Nothing to connect to, a window that is not there, settings that conflict,
# an option of X's where Wayland is chosen: status 1 and one line holding the
# first column, without the usage. "wayland" names a Wayland display (that
# is not there) beside the X display: options of X's alone keep orbitane on
# X11, and with -wayland they are refused before any connection.
while IFS='|' read -r culprit env args; do
  read -ra argv <<<"$args"
  rc=0
  case $env in
    nodisplay) run=(env -u DISPLAY) ;;
    wayland) run=(env WAYLAND_DISPLAY=orbitane-no-such-display) ;;
    *) run=(env) ;;
  esac
  "${run[@]}" timeout 20 "$ORBITANE" "${argv[@]}" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 1 ] || fail "'$env $args': exit status $rc, expected 1"
  grep -qF -- "$culprit" "$WORK/err" || fail "'$env $args': message does not say '$culprit': $(cat "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "'$env $args': not one line: $(cat "$WORK/err")"
  ! grep -q '^Usage:' "$WORK/err" || fail "'$env $args': usage after an error that is not the command line's"
done <<'CASES'
DISPLAY|nodisplay|
:4711|nodisplay|-display :4711
-window-id 0x3fffff0: no such window (0x3fffff0, 67108848)|display|-window-id 0x3fffff0
-dual cannot go with -root|display|-dual -root
-root cannot go with -window-id|display|-window-id 0x3fffff0 --root
-window-id 0x3fffff0: no such window (0x3fffff0, 67108848)|wayland|-window-id 0x3fffff0
:4711|wayland|-fps -display :4711
orbitane: -until-input works on X11 only, not on Wayland|wayland|-wayland -fps -until-input
orbitane: -window-id works on X11 only, not on Wayland|wayland|--window-id 0x3fffff0 -wayland
orbitane: -visual works on X11 only, not on Wayland|wayland|-wayland -visual TrueColor
orbitane: -synchronous works on X11 only, not on Wayland|wayland|-wayland -synchronous
orbitane: -display works on X11 only, not on Wayland|wayland|-wayland -display :4711
orbitane: -xrm untilInput works on X11 only, not on Wayland|wayland|-wayland -xrm *untilInput:on
CASES

finish
