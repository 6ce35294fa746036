#!/usr/bin/env bash
# End-to-end test of the self-update under Xvfb: a test build of the host
# (-DTALLYHOLD_TEST_AUTOMATION=ON, update endpoint on HTTPS) replaces itself
# with the test build's brask-tallyhold-next, signed by scripts/release.sh and
# served by the reference service over TLS with a test certificate authority.
#   host/tests/e2e/update/run-update-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-update-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=update-e2e
source "$here/../on-display.sh"
require_built host/brask-tallyhold host/brask-tallyhold-next service/tallyhold-service
require_automation

# Without a GPU, composited web views never reach the X screen under Xvfb;
# the banner's screenshots are taken from the screen.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  on_display node "$here/update-e2e.mjs" "$build" "$build/update-e2e" "$scratch"
