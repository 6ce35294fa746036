#!/usr/bin/env bash
# End-to-end test of the desktop sign-in under Xvfb: the real host (built with
# -DTALLYHOLD_TEST_AUTOMATION=ON and a service URL of http://127.0.0.1:$TALLYHOLD_E2E_PORT, 8787 by default)
# against the reference service with its development sign-in.
#   host/tests/e2e/signin/run-signin-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-signin-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=signin-e2e
source "$here/../on-display.sh"
require_built host/brask-tallyhold service/tallyhold-service

# Without a GPU, composited web views never reach the X screen under Xvfb, so
# screenshots of the screen would show empty windows; WebKit's own snapshots
# are fine either way.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  on_display node "$here/signin-e2e.mjs" "$build/host/brask-tallyhold" \
  "$build/service/tallyhold-service" "$scratch/service.sqlite" "$build/signin-e2e"
