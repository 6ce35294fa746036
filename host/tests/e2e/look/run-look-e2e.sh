#!/usr/bin/env bash
# The desktop window's look under Xvfb: the real host (built with
# -DTALLYHOLD_TEST_AUTOMATION=ON and a service URL of
# http://127.0.0.1:$TALLYHOLD_E2E_PORT, 8787 by default) signed in against the
# reference service, its screens checked for layout and saved as screenshots
# in <build dir>/look-e2e for review.
#   host/tests/e2e/look/run-look-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-look-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=look-e2e
source "$here/../on-display.sh"
require_built host/brask-tallyhold service/tallyhold-service

# Without compositing the web view paints onto the X screen, which is what the
# screenshots capture.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  on_display node "$here/look-e2e.mjs" "$build/host/brask-tallyhold" \
  "$build/service/tallyhold-service" "$scratch/service.sqlite" "$build/look-e2e"
