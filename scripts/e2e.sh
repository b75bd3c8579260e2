#!/usr/bin/env bash
# Runs the end-to-end suite against the real window of the test build, on a
# private Xvfb screen: tests/e2e/*.test.mjs without a window manager, then
# tests/e2e/window-manager/*.test.mjs under openbox, which obeys the
# window's own requests (resize and move drags, maximise, minimise).
#   scripts/e2e.sh [build-dir]     (default: build)
# Screenshots land in artifacts/screenshots/. The exit status is the suite's.
set -uo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
program="$build/src/shell/velloran-vault-automation"
if [[ ! -x $program ]]; then
  echo "e2e: $program is missing (build with the desktop window first)" >&2
  exit 1
fi
if [[ ! -d ui/node_modules/selenium-webdriver ]]; then
  echo "e2e: ui/node_modules is missing (cd ui && npm ci)" >&2
  exit 1
fi

export VELLORAN_BUILD_DIR=$build
# Compositing stays on: without it the web process stops painting as soon as
# a dialog with a blurred backdrop opens.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p artifacts/screenshots

# One window at a time: the file-chooser helpers type into whichever window
# has the keyboard.
suite=(node --test --test-concurrency=1 --test-reporter=spec)
xvfb-run -a -s "-screen 0 1600x1000x24" "${suite[@]}" tests/e2e/*.test.mjs
status=$?

# The window manager gets a private configuration folder, so that a user's
# own openbox settings cannot change what the tests see.
wm_home=$(mktemp -d)
trap 'rm -rf "$wm_home"' EXIT
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  XDG_CONFIG_HOME="$1" openbox --sm-disable >"$1/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  shift
  "$@"
  status=$?
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  exit $status' wm "$wm_home" "${suite[@]}" tests/e2e/window-manager/*.test.mjs || status=1
exit $status
