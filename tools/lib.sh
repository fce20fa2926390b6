# Shared by tools/run.sh and tools/test.sh: install what is missing, build,
# and start a private X server when a script needs one.

# Everything the build, the tests and the screenshots need on Debian 12.
PACKAGES=(g++ cmake make pkg-config libboost-dev libgl-dev libglu1-mesa-dev libx11-dev
  libgtest-dev libbenchmark-dev xvfb xauth x11-utils x11-apps xdotool netpbm mesa-utils
  libgl1-mesa-dri libglx-mesa0 mandoc groff-base man-db dpkg-dev file lintian)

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

# Starts Xvfb on a display number it picks itself (-displayfd), exports
# DISPLAY and stops the server when the script exits. Mesa renders GLX in
# software (llvmpipe) there.
start_xvfb() {
  local size=${1:-1280x1024x24} numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset +extension GLX 3>"$numfile" 2>/dev/null &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local i
  for i in $(seq 100); do
    [ -s "$numfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$numfile" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$numfile")"
  rm -f "$numfile"
  echo "== Xvfb on $DISPLAY"
}
