#!/usr/bin/env bash
# Builds everything and runs every test: unit, gamepad (SDL), page (Chromium), stand-in server,
# end-to-end (the program under Xvfb), and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh

# Chromium's sandbox cannot run as root (CI runs as root); an ordinary user keeps it.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
# A test that fails is run once more: timing-bound browser tests can lose a race on a loaded machine,
# while a real fault fails both times.
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2

if [ -x tests/fuzz/run.sh ]; then
  tests/fuzz/run.sh
fi
