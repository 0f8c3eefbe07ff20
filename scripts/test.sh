#!/usr/bin/env bash
# Builds everything and runs every test: unit, gamepad (SDL), page (Chromium), stand-in server,
# end-to-end (the program under Xvfb), the unit tests once more in a core-only build under the
# sanitizers, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh
# The core on its own, with no GUI or gamepad package, under the sanitizers: the fuzzing run shares it.
scripts/build_core.sh

# Chromium's sandbox cannot run as root (CI runs as root); an ordinary user keeps it.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
failed_log=build/Testing/Temporary/LastTestsFailed.log
failed_names() { [ -f "$failed_log" ] && sed 's/^[0-9]*://' "$failed_log" | paste -sd ' ' - || true; }

# A test that fails is run once more: timing-bound browser tests can lose a race on a loaded machine,
# while a real fault fails both times. Which tests needed that second run is said at the end.
second_run=""
failed_twice=""
rm -f "$failed_log"
if ! ctest --test-dir build --output-on-failure -j "$jobs"; then
  second_run=$(failed_names)
  if [ -z "$second_run" ]; then
    failed_twice="(ctest failed without naming a failed test: see above)"
  else
    echo "== running once more: $second_run"
    if ! ctest --test-dir build --output-on-failure -j "$jobs" --rerun-failed; then
      failed_twice=$(failed_names)
      failed_twice=${failed_twice:-"(ctest failed without naming a failed test: see above)"}
    fi
  fi
fi

# The unit tests once more, in the core-only build: run once, and a failure fails the run.
core_failed=""
ctest --test-dir build-core -L unit --output-on-failure -j "$jobs" || core_failed=yes

fuzz_status=0
if [ -x tests/fuzz/run.sh ]; then
  tests/fuzz/run.sh || fuzz_status=$?
fi

echo "needed a second run: ${second_run:-none}"
[ -z "$core_failed" ] || echo "the core-only build's unit tests failed (see above)"
if [ -n "$failed_twice" ]; then
  echo "failed twice: $failed_twice"
  exit 1
fi
[ -z "$core_failed" ] || exit 1
[ "$fuzz_status" -eq 0 ] || echo "the fuzzing run failed"
exit "$fuzz_status"
