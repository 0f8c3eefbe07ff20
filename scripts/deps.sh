#!/usr/bin/env bash
# Installs what the build, the try-out and the tests need on a Debian 12 machine, skipping what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config
  libbrotli-dev libssl-dev nlohmann-json3-dev libgtest-dev googletest
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  libsdl2-dev
  # running under a virtual display, and the glyphs the page uses
  xvfb xauth x11-utils fonts-noto-color-emoji fonts-dejavu-core
  # page and end-to-end tests (nodejs and npm only where no node is installed)
  chromium
  # the stand-in match server
  python3 python3-aiohttp python3-aiortc
  # fuzzing
  clang libclang-rt-14-dev
  # the layout check of the C++ sources (clang-format 14's layout)
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests' npm packages (no browser download: they drive Debian's chromium).
if [ ! -d node_modules/puppeteer-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
