#!/usr/bin/env bash
# End-to-end test of the desktop sign-in under Xvfb: the real host (built with
# -DTALLYHOLD_TEST_AUTOMATION=ON and a service URL of http://127.0.0.1:$TALLYHOLD_E2E_PORT, 8787 by default)
# against the reference service with its development sign-in.
#   host/tests/e2e/signin/run-signin-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-signin-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
host="$build/host/brask-tallyhold"
service="$build/service/tallyhold-service"

for binary in "$host" "$service"; do
  if [ ! -x "$binary" ]; then
    echo "missing $binary: build the host and the service first"
    echo "signin-e2e: 0 passed, 1 failed"
    exit 1
  fi
done

# A throw-away home, so the test never touches the user's stored settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# Without a GPU, composited web views never reach the X screen under Xvfb, so
# screenshots of the screen would show empty windows; WebKit's own snapshots
# are fine either way.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$here/signin-e2e.mjs" "$host" "$service" "$scratch/service.sqlite" "$build/signin-e2e"
