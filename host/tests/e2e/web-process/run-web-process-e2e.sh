#!/usr/bin/env bash
# End-to-end test of the host when its web process fails, under Xvfb: at
# start (the host ends with "failed to run the application: …") and later
# (the page is loaded again). Needs a test build (-DTALLYHOLD_TEST_AUTOMATION=ON).
#   host/tests/e2e/web-process/run-web-process-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-web-process-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=web-process-e2e
source "$here/../on-display.sh"
require_built host/brask-tallyhold host/libend_web_process_at_start.so

on_display node "$here/web-process-e2e.mjs" "$build/host/brask-tallyhold" \
  "$build/host/libend_web_process_at_start.so"
