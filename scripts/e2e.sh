#!/usr/bin/env bash
# Runs the end-to-end suite against the real window of the test build:
# every file of tests/e2e/*.test.mjs on an Xvfb screen of its own without a
# window manager, every file of tests/e2e/window-manager/*.test.mjs on one of
# its own under openbox, which obeys the window's own requests (resize and
# move drags, maximise, minimise). The files run side by side, three for
# every eight cores (VELLORAN_E2E_JOBS sets another number); each file's
# output is kept and printed whole when it ends.
#   scripts/e2e.sh [build-dir] [test-file ...]   (default: build, every file)
# Screenshots land in artifacts/screenshots/. The exit status is the suite's.
set -uo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
shift $(($# > 0 ? 1 : 0))
program="$build/src/shell/velloran-vault-automation"
if [[ ! -x $program ]]; then
  echo "e2e: $program is missing (build with the desktop window first)" >&2
  exit 1
fi
if [[ ! -d ui/node_modules/selenium-webdriver ]]; then
  echo "e2e: ui/node_modules is missing (cd ui && npm ci)" >&2
  exit 1
fi
# The runner and selenium-webdriver need a newer Node.js than Debian 12's:
# found (or installed) once here, before the files start side by side.
scripts/page-node.sh node --version >/dev/null || exit 1

export VELLORAN_BUILD_DIR=$build
# Xvfb's GL is Mesa's llvmpipe, so the windows draw without compositing, as
# on any machine without a graphics card.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p artifacts/screenshots

if (($# > 0)); then
  files=("$@")
else
  # The largest files first, so that the long ones do not start last.
  mapfile -t files < <(ls -S tests/e2e/*.test.mjs tests/e2e/window-manager/*.test.mjs 2>/dev/null)
fi
if ((${#files[@]} == 0)); then
  echo "e2e: no test files" >&2
  exit 1
fi
# A window keeps a core or more busy while it draws; with one for every two
# cores, a machine under other load slowed the pages past the tests' waits,
# while one for every four left half of a quiet machine idle.
jobs=${VELLORAN_E2E_JOBS:-$(($(nproc) * 3 / 8))}
((jobs >= 1)) || jobs=1
# Each test of a file starts a window of its own; on a host loaded with
# other builds a file of eight such tests runs past a quarter of an hour.
file_limit=${VELLORAN_E2E_FILE_TIMEOUT:-1800}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One file on a screen of its own: the file-chooser helpers type into
# whichever window of their screen has the keyboard, so no other file's
# window may share it. Xvfb picks a free display itself (-displayfd), which
# two screens starting at the same moment cannot both take.
run_file() {
  local file=$1 dir=$2
  mkdir -p "$dir/config"
  # -noreset: by default the server resets once its last client has gone,
  # and refuses connections meanwhile; between two tests of a file, when one
  # window has closed and the next is starting, that fails the next start
  # with "cannot open the display".
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  local xvfb=$! display="" wm=""
  for _ in $(seq 100); do
    display=$(head -n1 "$dir/display" 2>/dev/null)
    [[ -n $display ]] && break
    sleep 0.1
  done
  if [[ -z $display ]]; then
    echo "e2e: Xvfb did not start:" && cat "$dir/xvfb.log"
    kill "$xvfb" 2>/dev/null
    return 1
  fi
  export DISPLAY=":$display"
  if [[ $file == tests/e2e/window-manager/* ]]; then
    # A private configuration folder, so that a user's own openbox settings
    # cannot change what the tests see.
    XDG_CONFIG_HOME="$dir/config" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
  fi
  # A file still running after its limit has hung: it is ended (the
  # harness's SIGTERM handler kills its windows) and counts as failed.
  timeout -k 20 "$file_limit" scripts/page-node.sh node --test --test-reporter=spec "$file"
  local status=$?
  ((status == 124)) && echo "e2e: $file was ended after ${file_limit}s"
  if [[ -n $wm ]]; then
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  return $status
}

declare -A file_of started_at
failed=()
next=0
running=0
suite_start=$SECONDS

finish_one() {
  local pid status
  wait -n -p pid
  status=$?
  running=$((running - 1))
  local file=${file_of[$pid]}
  local took=$((SECONDS - ${started_at[$pid]}))
  local verdict=passed
  if ((status != 0)); then
    verdict="FAILED (exit $status)"
    failed+=("$file")
  fi
  echo "===== $file: $verdict in ${took}s"
  cat "$work/$pid.log"
  echo "===== end of $file: $verdict"
  echo
}

for file in "${files[@]}"; do
  while ((running >= jobs)); do finish_one; done
  dir="$work/$next"
  mkdir -p "$dir"
  run_file "$file" "$dir" >"$dir/out.log" 2>&1 &
  pid=$!
  ln -s "$dir/out.log" "$work/$pid.log"
  file_of[$pid]=$file
  started_at[$pid]=$SECONDS
  next=$((next + 1))
  running=$((running + 1))
done
while ((running > 0)); do finish_one; done

echo "e2e: ${#files[@]} files, $jobs at a time, $((SECONDS - suite_start))s"
if ((${#failed[@]} > 0)); then
  echo "e2e: FAILED files:"
  printf '  %s\n' "${failed[@]}"
fi
echo "files: $((${#files[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
