#!/usr/bin/env bash
# Benchmark of the desktop host (not a test): prints cold start to first
# rendered page and resident memory (medians of several runs under Xvfb), and
# the sizes of the executable and of the compressed asset table. Needs a
# build configured with -DTALLYHOLD_TEST_AUTOMATION=ON.
#   host/bench/bench-host.sh <build dir> [runs, default 5]
set -eu
build=$(cd "${1:?usage: bench-host.sh <build dir> [runs]}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
binary="$build/host/brask-tallyhold"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "executable: $(stat -c %s "$binary") bytes"
cp "$binary" "$scratch/stripped" && strip "$scratch/stripped"
echo "executable, stripped: $(stat -c %s "$scratch/stripped") bytes"
dist=$(sed -n 's/^TALLYHOLD_UI_DIST:INTERNAL=//p' "$build/CMakeCache.txt")
"$build/common/asset_table/make_asset_table" "$dist" "$scratch/table.cpp" |
  sed 's/^asset table: \(.*\) files, \(.*\) bytes, \(.*\) compressed/asset table: \1 files, \2 bytes raw, \3 bytes Brotli-compressed/'

xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/bench-host.mjs" "$binary" "$runs"
