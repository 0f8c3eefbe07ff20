#!/usr/bin/env bash
# What a driver view costs in the program beside Chromium (bench/README.md). Arguments go to
# driver_view.mjs, e.g. `bench/driver_view/run.sh --runs 5`. Builds the test build in $BUILD_DIR
# (default build/) first, unless ZEPHRIK_STATION_TESTPADS names one.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib/build.sh
ensure_built ZEPHRIK_STATION_TESTPADS zephrik-station-testpads src/zephrik-station-testpads
exec node bench/driver_view/driver_view.mjs "$@"
