#!/usr/bin/env bash
# Measures the program's start-up time and memory (bench/README.md). Arguments go to startup.mjs,
# e.g. `bench/startup/run.sh --runs 10 --warm`. Builds build/src/zephrik-station first unless
# ZEPHRIK_STATION names a program.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${ZEPHRIK_STATION:-}" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target zephrik-station
  export ZEPHRIK_STATION="$PWD/build/src/zephrik-station"
fi
exec node bench/startup/startup.mjs "$@"
