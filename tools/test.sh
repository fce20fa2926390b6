#!/usr/bin/env bash
# Installs what is missing, checks the shell scripts and the C and C++
# formatting (tools/lint.sh), builds, and runs the whole test suite on a private
# Xvfb; then runs the unit and GL tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs the program itself for a minute each
# built with ThreadSanitizer and with AddressSanitizer+UndefinedBehaviorSanitizer,
# in one window and in two, under the FPS overlay and bursts of resizes
# (tests/sanitize/soak.sh). A failing build stops at once; failing tests do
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
echo "== lint"
tools/lint.sh || failed+=("lint")

build build
start_xvfb 1280x1024x24
echo "== Xvfb on $DISPLAY"
glxinfo -B 2>/dev/null | grep -E "OpenGL (renderer|version)" || true

stage "tests" build -- -j2

build build-asan -DORBITANE_SANITIZE=address,undefined -DORBITANE_BENCH=OFF
stage "unit and host tests, address+undefined sanitizers" build-asan -- -R '^(unit|settings|platform|power|monitor_plan|rules|loop|events)$'
# Mesa's software rasteriser leaves allocations behind in code it has already
# unloaded at exit, where no suppression can name them; leak checking stays on
# for the unit tests, which load no driver.
stage "GL tests, address+undefined sanitizers" build-asan ASAN_OPTIONS=detect_leaks=0 -- -R '^gl$'

# Only the program is needed from the thread-sanitizer build.
build build-tsan -DORBITANE_SANITIZE=thread -DORBITANE_BENCH=OFF -DBUILD_TESTING=OFF
# The four runs go side by side, each on an Xvfb of its own, so the minute
# they last is spent once; their output is shown in turn when all have ended.
soak_names=() soak_pids=() soak_logs=()
# soak NAME BINARY [orbitane options...]
soak() {
  local log
  log=$(mktemp)
  ORBITANE=$PWD/$2 ORBITANE_SOURCE_DIR=$PWD tests/sanitize/soak.sh 60 "${@:3}" >"$log" 2>&1 &
  soak_names+=("$1")
  soak_pids+=($!)
  soak_logs+=("$log")
}
soak "program for 60 s with -fps, thread sanitizer" build-tsan/orbitane -fps
soak "program for 60 s with -dual, thread sanitizer" build-tsan/orbitane -dual
soak "program for 60 s with -fps, address+undefined sanitizers" build-asan/orbitane -fps
soak "program for 60 s with -dual, address+undefined sanitizers" build-asan/orbitane -dual
for i in "${!soak_pids[@]}"; do
  echo "== ${soak_names[i]}"
  wait "${soak_pids[i]}" || failed+=("${soak_names[i]}")
  cat "${soak_logs[i]}"
  rm -f "${soak_logs[i]}"
done

if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all test stages passed"
