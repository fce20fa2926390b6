#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs orbitane. With no
# DISPLAY it runs on a private Xvfb for a few seconds and saves a screenshot.
# Arguments are passed to orbitane.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh

install_missing
build build

if [ -n "${DISPLAY:-}" ]; then
  exec build/orbitane "$@"
fi

start_xvfb 800x600x24
echo "== Xvfb on $DISPLAY"
[ $# -gt 0 ] || set -- -geometry 800x600+0+0
build/orbitane "$@" &
pid=$!
sleep 6
png="$PWD/build/orbitane-screenshot.png"
shot root build/orbitane-screenshot.ppm
pnmtopng build/orbitane-screenshot.ppm >"$png"
rm -f build/orbitane-screenshot.ppm
kill -TERM "$pid"
wait "$pid"
echo "screenshot: $png"
