#!/usr/bin/env bash
# End-to-end test of the host when its web process fails, under Xvfb: at
# start (the host ends with "failed to run the application: …") and later
# (the page is loaded again). Needs a test build (-DTALLYHOLD_TEST_AUTOMATION=ON).
#   host/tests/e2e/web-process/run-web-process-e2e.sh <build dir>
set -u
build=$(cd "${1:?usage: run-web-process-e2e.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for file in host/brask-tallyhold host/libend_web_process_at_start.so; do
  if [ ! -e "$build/$file" ]; then
    echo "missing $build/$file: build the test build first"
    echo "web-process-e2e: 0 passed, 1 failed"
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  node "$here/web-process-e2e.mjs" "$build/host/brask-tallyhold" \
    "$build/host/libend_web_process_at_start.so"
