# Sourced by the benchmarks' run.sh: `ensure_built VAR TARGET PATH` builds TARGET in $BUILD_DIR
# (default build/) and exports VAR as the program's path (PATH below the build folder), unless VAR
# names a program already. Run from the repository's top.
ensure_built() {
  local var=$1 target=$2 path=$3
  if [ -n "${!var:-}" ]; then return 0; fi
  local build=${BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if ! cmake --build "$build" --target "$target"; then
    echo "run.sh: could not build $target in $build (a core-only build has no program)" >&2
    exit 1
  fi
  export "$var=$PWD/$build/$path"
}
