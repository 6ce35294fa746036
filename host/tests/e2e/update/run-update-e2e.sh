#!/usr/bin/env bash
# End-to-end test of the self-update under Xvfb: a test build of the host
# (-DTALLYHOLD_TEST_AUTOMATION=ON, update endpoint on HTTPS) replaces itself
# with the test build's brask-tallyhold-next, signed by scripts/release.sh and
# served by the reference service over TLS with a test certificate authority.
#   host/tests/e2e/update/run-update-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-update-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "$1"
  echo "update-e2e: 0 passed, 1 failed"
  exit 1
}
for binary in host/brask-tallyhold host/brask-tallyhold-next service/tallyhold-service; do
  [ -x "$build/$binary" ] || fail "missing $build/$binary: build the test build first"
done
grep -q '^TALLYHOLD_TEST_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null \
  || fail "the build in $build was not configured with -DTALLYHOLD_TEST_AUTOMATION=ON"

# A throw-away home, so the test never touches the user's stored settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# Without a GPU, composited web views never reach the X screen under Xvfb;
# the banner's screenshots are taken from the screen.
WEBKIT_DISABLE_COMPOSITING_MODE=1 \
HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$here/update-e2e.mjs" "$build" "$build/update-e2e" "$scratch"
