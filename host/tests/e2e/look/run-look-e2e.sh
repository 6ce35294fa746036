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
host="$build/host/brask-tallyhold"
service="$build/service/tallyhold-service"

for binary in "$host" "$service"; do
  if [ ! -x "$binary" ]; then
    echo "missing $binary: build the host and the service first"
    echo "look-e2e: 0 passed, 1 failed"
    exit 1
  fi
done

# A throw-away home, so the test never touches the user's stored settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# Without compositing the web view paints onto the X screen, which is what the
# screenshots capture.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$here/look-e2e.mjs" "$host" "$service" "$scratch/service.sqlite" "$build/look-e2e"
