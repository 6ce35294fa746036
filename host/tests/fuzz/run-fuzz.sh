#!/usr/bin/env bash
# Builds the request-line fuzz target with clang (libFuzzer, ASan, UBSan) into
# BUILD_DIR and runs it for a bounded time. Prints one summary line.
# Usage: run-fuzz.sh BUILD_DIR [SECONDS]
set -uo pipefail

build_dir=${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
loopback=$(cd "$here/../../loopback" && pwd)
out="$build_dir/fuzz"
mkdir -p "$out/corpus" "$out/artifacts"

fail() {
  echo "$1" >&2
  echo "fuzz: 0 passed, 1 failed"
  exit 1
}

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$loopback" "$here/request_line_fuzz.cpp" "$loopback/request_line.cpp" \
  "$loopback/utf8_text.cpp" -o "$out/request_line_fuzz" ||
  fail "fuzz: building the request-line target failed"

# The working corpus grows in the build dir; the seeds in the tree stay as they are.
"$out/request_line_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/" "$out/corpus" "$here/corpus" >"$out/fuzz.log" 2>&1
status=$?
tail -n 12 "$out/fuzz.log"
if [ "$status" -ne 0 ]; then
  fail "fuzz: the request-line target failed (exit $status); see $out/fuzz.log and $out/artifacts/"
fi
echo "fuzz: 1 passed, 0 failed"
