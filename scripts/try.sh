#!/usr/bin/env bash
# Builds the program and starts it against the stand-in match server on 127.0.0.1:8040.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
scripts/build.sh

state="${XDG_STATE_HOME:-$HOME/.local/state}/zephrik-standin"
mkdir -p "$state"
port="${ZEPHRIK_TRY_PORT:-8040}"

/usr/bin/python3 testing/match_server/server.py --port "$port" --users "$state/users.json" --demo-user \
  >"$state/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  grep -q "^listening on" "$state/server.log" 2>/dev/null && break
  kill -0 $server 2>/dev/null || { cat "$state/server.log"; exit 1; }
  sleep 0.1
done
grep -q "^listening on" "$state/server.log" || { echo "the stand-in server did not start"; cat "$state/server.log"; exit 1; }

echo
echo "Stand-in match server: http://127.0.0.1:$port   (log: $state/server.log)"
grep "^demo user:" "$state/server.log" || true
echo "In the window: type http://127.0.0.1:$port, press Continue, sign in with the demo user,"
echo "take a station, press START on two gamepads, press Ready, then 'Open driver view'."
echo

# Chromium's sandbox cannot run as root; an ordinary user keeps it.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X display (xvfb-run)."
  xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/src/zephrik-station"
else
  "$root/build/src/zephrik-station"
fi
