#!/usr/bin/env bash
# End-to-end test of the browser-window backend under Xvfb with Chromium:
# the test build (-DTALLYHOLD_TEST_AUTOMATION=ON, service URL
# http://127.0.0.1:$TALLYHOLD_E2E_PORT, 8787 by default) started with
# --shell=browser, against the reference service with its development sign-in.
#   host/tests/e2e/browser/run-browser-e2e.sh <build dir> [service binary]
# The service binary defaults to the build's own.
set -u
build=$(cd "${1:?usage: run-browser-e2e.sh <build dir> [service binary]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=browser-e2e
source "$here/../on-display.sh"
service=${2:-$build/service/tallyhold-service}
require_built host/brask-tallyhold
require_automation
[ -x "$service" ] || give_up "missing $service: build the service or name one"
browser=${TALLYHOLD_BROWSER:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$browser" ] || give_up "no Chromium found: install the chromium package"

# Chromium refuses its sandbox as root; without a GPU it draws in software.
extra="--disable-gpu --disable-dev-shm-usage"
[ "$(id -u)" = 0 ] && extra="--no-sandbox $extra"
TALLYHOLD_BROWSER="$browser" TALLYHOLD_BROWSER_ARGS="${TALLYHOLD_BROWSER_ARGS:-$extra}" \
  on_display node "$here/browser-e2e.mjs" "$build/host/brask-tallyhold" "$service" \
  "$scratch/service.sqlite" "$build/browser-e2e"
