#!/usr/bin/env bash
# Measures the program's start-up time and memory (bench/README.md). Arguments go to startup.mjs,
# e.g. `bench/startup/run.sh --runs 10 --warm`. Builds the program in $BUILD_DIR (default build/)
# first, unless ZEPHRIK_STATION names a program.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${ZEPHRIK_STATION:-}" ]; then
  build=${BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if ! cmake --build "$build" --target zephrik-station; then
    echo "run.sh: could not build zephrik-station in $build (a core-only build has no program)" >&2
    exit 1
  fi
  export ZEPHRIK_STATION="$PWD/$build/src/zephrik-station"
fi
exec node bench/startup/startup.mjs "$@"
