#!/usr/bin/env bash
# End-to-end test of the desktop host under Xvfb. Needs a build configured
# with -DTALLYHOLD_TEST_AUTOMATION=ON (WebKitWebDriver drives the window).
#   host/tests/e2e/run-host-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-host-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
binary="$build/host/brask-tallyhold"
if [ ! -x "$binary" ]; then
  echo "no host binary at $binary"
  echo "host-e2e: 0 passed, 1 failed"
  exit 1
fi

if ! grep -q '^TALLYHOLD_TEST_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "the build in $build was not configured with -DTALLYHOLD_TEST_AUTOMATION=ON"
  echo "host-e2e: 0 passed, 1 failed"
  exit 1
fi

# A throw-away home so the test never touches the user's stored settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$here/host-e2e.mjs" "$binary" "$build/host-e2e"
