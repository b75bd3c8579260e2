#!/usr/bin/env bash
# Runs the checks of .clang-tidy over every source file under src/ that the
# build compiles, in parallel, with the compile commands of BUILD (default:
# build). Needs a clang-tidy that parses C++23 with libstdc++'s <expected>
# (clang 19 on Debian 12). Exits non-zero on any finding.
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
tidy=$(command -v clang-tidy-19 || true)
if [[ -z $tidy ]]; then
  echo "clang-tidy-19 is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# Debian's standalone Asio recognises clang's coroutines only with libc++;
# the compile commands are g++'s, where it sees them on its own.
mapfile -t files < <(python3 - "$root" "$root/$build/compile_commands.json" <<'PY'
import json, os, sys
root, commands = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(os.path.join(root, "src") + os.sep) and path not in seen:
        seen.add(path)
        print(path)
PY
)

printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 1 "$tidy" -p "$root/$build" --quiet \
    --extra-arg=-DASIO_HAS_CO_AWAIT=1 --extra-arg=-DASIO_HAS_STD_COROUTINE=1 \
    2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
