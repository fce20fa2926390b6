#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite on a private
# Xvfb; then runs the unit and GL tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer. A failing build stops at once; failing tests do
# not stop the later stages, so one run shows everything that fails. Exits
# non-zero if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh

failed=()
# stage NAME DIR [env assignments...] -- ctest arguments...
stage() {
  local name=$1 dir=$2
  shift 2
  local vars=()
  while [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  echo "== $name"
  (cd "$dir" && env "${vars[@]}" ctest --output-on-failure "$@") || failed+=("$name")
}

install_missing
build build
start_xvfb
glxinfo -B 2>/dev/null | grep -E "OpenGL (renderer|version)" || true

stage "tests" build -- -j2

build build-asan -DORBITANE_SANITIZE=address,undefined -DORBITANE_BENCH=OFF
stage "unit tests, address+undefined sanitizers" build-asan -- -R '^unit$'
# Mesa's software rasteriser leaves allocations behind in code it has already
# unloaded at exit, where no suppression can name them; leak checking stays on
# for the unit tests, which load no driver.
stage "GL tests, address+undefined sanitizers" build-asan ASAN_OPTIONS=detect_leaks=0 -- -R '^gl$'

if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all test stages passed"
