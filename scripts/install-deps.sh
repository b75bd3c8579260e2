#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that the build and the tests
# need and that are not installed yet. A prepared machine returns at once.
# As root it installs them itself; an ordinary user is asked for sudo (when
# there is sudo), else shown the command to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git clang-format clang-tidy-19
  libssl-dev libsqlite3-dev sqlite3 nlohmann-json3-dev libasio-dev
  libbrotli-dev brotli
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-bin
  xvfb xauth webkit2gtk-driver xdotool openbox x11-utils appstream
)

# One query for every package: this runs before every build, so a prepared
# machine must be answered in a few milliseconds.
declare -A installed
while read -r name status; do
  [[ $status == installed ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  echo "install-deps: these Debian packages are missing and will be installed with sudo:" >&2
  echo "  ${missing[*]}" >&2
  as_root=(sudo DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install them as root, then run this again:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" "${install[@]}"
