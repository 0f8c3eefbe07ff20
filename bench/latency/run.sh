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
. bench/lib/build.sh
ensure_built ZEPHRIK_STATION_TESTPADS zephrik-station-testpads src/zephrik-station-testpads
for name in "${which[@]}"; do
  case "$name" in
    pads) node bench/latency/pads_event.mjs "$@" ;;
    packet) node bench/latency/packet.mjs "$@" ;;
  esac
done
