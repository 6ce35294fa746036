#!/usr/bin/env bash
# End-to-end test of the desktop host under Xvfb. Needs a build configured
# with -DTALLYHOLD_TEST_AUTOMATION=ON (WebKitWebDriver drives the window).
#   host/tests/e2e/run-host-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-host-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=host-e2e
source "$here/on-display.sh"
require_built host/brask-tallyhold
require_automation

on_display node "$here/host-e2e.mjs" "$build/host/brask-tallyhold" "$build/host-e2e"
