#!/usr/bin/env bash
# Cross-builds the desktop host for 64-bit Windows into BUILD/windows, from
# the Linux build in BUILD: its built interface (ui-dist) and its asset-table
# generator are reused, and a test build (TALLYHOLD_TEST_AUTOMATION=ON in
# BUILD) trusts the same throw-away update key and test certificate authority,
# so a release signed for the Linux update test verifies here too.
#
#   scripts/build-windows.sh BUILD
#
# Prints where brask-tallyhold.exe (and, for test builds,
# brask-tallyhold-next.exe) are.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$BUILD/windows"
started=$(date +%s)

[ -f "$BUILD/CMakeCache.txt" ] || { echo "$BUILD is not a configured Linux build" >&2; exit 1; }
[ -x "$BUILD/common/asset_table/make_asset_table" ] && [ -d "$BUILD/ui-dist" ] || {
  echo "build $BUILD first (its ui-dist and make_asset_table are reused)" >&2
  exit 1
}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" | head -n1; }

declare -A prefix
while IFS='=' read -r name path; do
  prefix[$name]=$path
done < <("$ROOT/scripts/build-windows-deps.sh" "$BUILD")

automation=$(cache_value TALLYHOLD_TEST_AUTOMATION)
settings=(
  -DTALLYHOLD_SERVICE_URL="$(cache_value TALLYHOLD_SERVICE_URL)"
  -DTALLYHOLD_VERSION="$(cache_value TALLYHOLD_VERSION)"
  -DTALLYHOLD_UPDATE_ENDPOINT="$(cache_value TALLYHOLD_UPDATE_ENDPOINT)"
  -DTALLYHOLD_TEST_AUTOMATION="${automation:-OFF}"
)
case "${automation^^}" in
  ON | TRUE | YES | 1)
    # The Linux build's key and certificate authority; Windows reads the
    # latter through Wine's Z: drive, the root of the Linux file system.
    [ -f "$BUILD/update-test-key/update.pub" ] || { echo "no $BUILD/update-test-key" >&2; exit 1; }
    extra_ca=$(cache_value TALLYHOLD_UPDATE_EXTRA_CA)
    settings+=(
      -DTALLYHOLD_UPDATE_PUBLIC_KEY="$(base64 -w0 "$BUILD/update-test-key/update.pub")"
      -DTALLYHOLD_UPDATE_EXTRA_CA="Z:$extra_ca"
      -DTALLYHOLD_TEST_NEXT_VERSION="$(cache_value TALLYHOLD_TEST_NEXT_VERSION)"
    )
    ;;
  *)
    settings+=(-DTALLYHOLD_UPDATE_PUBLIC_KEY="$(cache_value TALLYHOLD_UPDATE_PUBLIC_KEY)")
    ;;
esac

# pkg-config sees only the cross-built libraries.
export PKG_CONFIG_LIBDIR="${prefix[libsodium]}/lib/pkgconfig:${prefix[brotli]}/lib/pkgconfig"
export PKG_CONFIG_PATH=""
cmake -S "$ROOT" -B "$OUT" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTALLYHOLD_WINDOWS_PREFIXES="${prefix[libsodium]};${prefix[brotli]};${prefix[googletest]};${prefix[nlohmann-json]}" \
  -DTALLYHOLD_NATIVE_BUILD="$BUILD" \
  -DTALLYHOLD_BUILD_SERVICE=OFF \
  -DBUILD_TESTING=ON \
  "${settings[@]}" >"$OUT.configure.log" 2>&1 || { cat "$OUT.configure.log" >&2; exit 1; }
cmake --build "$OUT" -j"${JOBS:-2}" >&2

echo "[windows-build] done in $(($(date +%s) - started)) s" >&2
echo "$OUT/host/brask-tallyhold.exe"
[ ! -f "$OUT/host/brask-tallyhold-next.exe" ] || echo "$OUT/host/brask-tallyhold-next.exe"
