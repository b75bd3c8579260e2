#!/usr/bin/env bash
# Runs the end-to-end suite (tests/e2e/*.test.mjs) against the real window of
# the test build, under a private Xvfb screen without a window manager.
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
xvfb-run -a -s "-screen 0 1600x1000x24" \
  node --test --test-concurrency=1 --test-reporter=spec tests/e2e/
exit $?
