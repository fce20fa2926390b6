# shellcheck shell=bash
# Shared by tools/run.sh, tools/test.sh and tools/bench.sh: install what is
# missing, build, and start a private X server when a script needs one
# (tools/xvfb.sh); the servers started are stopped when the script exits.

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
trap stop_all_xvfb EXIT

# Everything the build, the tests, the screenshots, tools/lint.sh and
# tools/bench.sh (jq reads and writes its figures) need on Debian 12.
PACKAGES=(g++ cmake make pkg-config libboost-dev libgl-dev libglu1-mesa-dev libx11-dev
  libgtest-dev libbenchmark-dev xvfb xauth x11-utils x11-apps xdotool netpbm mesa-utils
  libgl1-mesa-dri libglx-mesa0 mandoc groff-base man-db dpkg-dev file lintian
  libxext-dev libxrandr-dev libxinerama-dev libxi-dev xserver-xephyr x11-xserver-utils
  libwayland-dev wayland-protocols libegl-dev libxkbcommon-dev libsystemd-dev python3-dbusmock
  sway swayidle grim wtype weston xautolock picom shellcheck clang-format git jq)

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "need root or sudo to run: $*" >&2
    exit 1
  fi
}

# apt only runs when dpkg says something is missing, so a ready machine is left alone.
install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...]
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j2
}
