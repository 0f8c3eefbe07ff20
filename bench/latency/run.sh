#!/usr/bin/env bash
# Latency of a pad change on its way through the program (bench/README.md):
#   bench/latency/run.sh [pads|packet] [--changes N] [--json]
# "pads": to the "pads" event in the page; "packet": to the InputPacket at the stand-in server,
# the program and the page in Chromium side by side; both when neither is named. Builds the test
# build in $BUILD_DIR (default build/) first, unless ZEPHRIK_STATION_TESTPADS names one.
set -euo pipefail
cd "$(dirname "$0")/../.."
which=(pads packet)
case "${1:-}" in
  pads|packet) which=("$1"); shift ;;
esac
if [ -z "${ZEPHRIK_STATION_TESTPADS:-}" ]; then
  build=${BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if ! cmake --build "$build" --target zephrik-station-testpads; then
    echo "run.sh: could not build zephrik-station-testpads in $build (a core-only build has no program)" >&2
    exit 1
  fi
  export ZEPHRIK_STATION_TESTPADS="$PWD/$build/src/sdl/zephrik-station-testpads"
fi
for name in "${which[@]}"; do
  case "$name" in
    pads) node bench/latency/pads_event.mjs "$@" ;;
    packet) node bench/latency/packet.mjs "$@" ;;
  esac
done
