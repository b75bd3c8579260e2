#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that the build and the tests
# need and that are not installed yet. A prepared machine returns at once.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git
  libssl-dev libsqlite3-dev sqlite3 nlohmann-json3-dev libasio-dev
  libbrotli-dev brotli
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-bin
  xvfb xauth webkit2gtk-driver xdotool openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
