#!/bin/sh
# Builds the fuzz targets in the core's own build (scripts/build_core.sh: clang, the sanitizers) and
# runs each for a bounded time, printing each target's final statistics. Fails when a target
# crashes, leaks or trips a sanitizer, and then prints its report.
#   tests/fuzz/run.sh [seconds per target]      (default 30)
# ZEPHRIK_CORE_BUILD names the build directory (default: build-core in the source tree).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${ZEPHRIK_CORE_BUILD:-$source_dir/build-core}
seconds=${1:-30}

ZEPHRIK_CORE_BUILD=$build_dir "$source_dir/scripts/build_core.sh" fuzz_targets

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
