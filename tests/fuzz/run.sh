#!/bin/sh
# Builds the fuzz targets with clang in a build directory of their own and runs each for a
# bounded time, printing each target's final statistics. Fails when a target crashes, leaks or trips
# a sanitizer, and then prints its report.
#   tests/fuzz/run.sh [seconds per target]      (default 30)
# ZEPHRIK_FUZZ_BUILD names the build directory (default: build-fuzz in the source tree).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${ZEPHRIK_FUZZ_BUILD:-$source_dir/build-fuzz}
seconds=${1:-30}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEPHRIK_CORE_ONLY=ON -DZEPHRIK_TESTS=OFF -DZEPHRIK_FUZZ=ON >/dev/null
ninja -C "$build_dir" fuzz_targets

status=0
for target in $(cat "$build_dir/tests/fuzz/targets.txt"); do
  work="$build_dir/tests/fuzz/run-$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds="$here/corpus/$target"
  [ -d "$seeds" ] || seeds=""
  echo "== $target: ${seconds}s"
  # libFuzzer's progress lines go to a log of their own; shown are its final statistics, and on a
  # failure the report from its first error line on (or the log's end).
  if "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" $seeds >"$work/log" 2>&1; then
    grep -E '^(stat::|Done [0-9]+ runs)' "$work/log" || true
  else
    report=$(awk '/^==[0-9]+==|ERROR: libFuzzer|runtime error:|^SUMMARY:/ { shown = 1 } shown' "$work/log")
    if [ -n "$report" ]; then printf '%s\n' "$report" >&2; else tail -n 40 "$work/log" >&2; fi
    echo "!! $target failed; the input that did it is in $work/artifacts/, its whole log in $work/log" >&2
    status=1
  fi
done
exit $status
