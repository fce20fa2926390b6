# shellcheck shell=bash
# Headless Wayland compositors for the scripts in tests/ and bench/, and
# their clients bounded in time. Sourced after tools/xvfb.sh (its bounded).
#
# sway runs on its headless backend, drawn by pixman (no GPU), without
# Xwayland. sway refuses to run as root, so a root caller runs it as nobody,
# in a directory it can enter, with a runtime directory it owns; root's
# clients reach its sockets all the same.

# The Wayland clients the scripts call, each bounded like the X ones
# (tools/xvfb.sh): a compositor that stops answering leaves swaymsg waiting
# in connect, and grim waiting for a frame, for ever.
bound_clients swaymsg grim wtype weston-screenshooter

AS_COMPOSITOR=() # the caller, unless root
COMPOSITOR_OWNER=$(id -un)
if [ "$(id -u)" = 0 ]; then
  AS_COMPOSITOR=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  COMPOSITOR_OWNER=nobody
fi

# start_headless_sway DIR OUTPUTS [VAR=VALUE...] < CONFIG: sway on the
# headless backend with OUTPUTS outputs (HEADLESS-1 ...), run in DIR (made
# here; its parent must let the compositor's user through), its
# configuration read from stdin. VAR=VALUE come last, so
# WLR_BACKENDS=wayland WAYLAND_DISPLAY=/path nests it in another compositor
# (one output, WL-1). Returns once its IPC lists OUTPUTS outputs, within
# X_WAIT_S; sets SWAY_PID and SWAY_ENV, what a client needs
# (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK), for `env "${SWAY_ENV[@]}"`
# or `export "${SWAY_ENV[@]}"`. Otherwise says why, with sway's last
# messages, and returns 1. The caller stops it.
start_headless_sway() {
  local dir=$1 outputs=$2 s socket ipc end
  shift 2
  mkdir -p "$dir"
  chmod 755 "$dir"
  install -d -o "$COMPOSITOR_OWNER" -m700 "$dir/rt"
  {
    echo "xwayland disable"
    cat
  } >"$dir/sway.cfg"
  "${AS_COMPOSITOR[@]}" env -i HOME="$dir" XDG_RUNTIME_DIR="$dir/rt" PATH=/usr/bin:/bin \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS="$outputs" WLR_WL_OUTPUTS="$outputs" "$@" \
    sway -c "$dir/sway.cfg" >"$dir/log" 2>&1 &
  SWAY_PID=$! # setpriv and env exec: the pid is sway's
  end=$((SECONDS + X_WAIT_S))
  while kill -0 "$SWAY_PID" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
    socket='' ipc=''
    for s in "$dir"/rt/wayland-*; do [[ $s == *.lock || ! -S $s ]] || socket=${s##*/}; done
    for s in "$dir"/rt/sway-ipc.*.sock; do [ ! -S "$s" ] || ipc=$s; done
    if [ -n "$socket" ] && [ -n "$ipc" ] &&
      [ "$(X_WAIT_S=5 swaymsg -s "$ipc" -t get_outputs 2>/dev/null | grep -c '"type": "output"')" = "$outputs" ]; then
      # shellcheck disable=SC2034 # for the scripts that source this
      SWAY_ENV=(XDG_RUNTIME_DIR="$dir/rt" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc")
      return 0
    fi
    sleep 0.1
  done
  echo "headless sway with $outputs outputs did not come up; its last messages:" >&2
  tail -20 "$dir/log" | sed 's/^/  /' >&2
  return 1
}
