#!/usr/bin/env bash
# Measures the program's start-up time and memory beside Chromium's (bench/README.md). Arguments
# go to startup.mjs, e.g. `bench/startup/run.sh --runs 10 --warm`. Builds the program in
# $BUILD_DIR (default build/) first, unless ZEPHRIK_STATION names a program.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib/build.sh
ensure_built ZEPHRIK_STATION zephrik-station src/zephrik-station
exec node bench/startup/startup.mjs "$@"
