#!/bin/sh
# Configures and builds the core on its own, with no GUI or gamepad package, into build-core/
# (ZEPHRIK_CORE_BUILD names another directory): clang, with the sanitizers on the core and the
# configuration, for its unit tests and the fuzz targets alike.
#   scripts/build_core.sh [target ...]      (default: everything)
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZEPHRIK_CORE_BUILD:-$source_dir/build-core}
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEPHRIK_CORE_ONLY=ON -DZEPHRIK_FUZZ=ON >/dev/null
ninja -C "$build_dir" "$@"
