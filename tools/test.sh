#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite on a private
# Xvfb; then runs the unit and GL tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero if anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh

install_missing
build build
start_xvfb
glxinfo -B 2>/dev/null | grep -E "OpenGL (renderer|version)" || true

echo "== tests"
(cd build && ctest --output-on-failure -j2)

echo "== tests built with address,undefined sanitizers"
build build-asan -DORBITANE_SANITIZE=address,undefined -DORBITANE_BENCH=OFF
(cd build-asan && ctest --output-on-failure -R '^unit$')
# Mesa's software rasteriser leaves allocations behind in code it has already
# unloaded at exit, where no suppression can name them; leak checking stays on
# for the unit tests, which load no driver.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -R '^gl$')
