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
ctest --test-dir build --output-on-failure -j "$jobs"

if [ -x tests/fuzz/run.sh ]; then
  tests/fuzz/run.sh
fi
