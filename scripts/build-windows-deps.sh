#!/usr/bin/env bash
# Cross-builds the Windows build's libraries with Debian's mingw-w64 (POSIX
# threads, static): libsodium and Brotli from their Debian source packages
# (upstream source plus Debian's patches), GoogleTest from Debian's
# /usr/src/googletest, nlohmann-json's headers copied. Each lands in BUILD/windows-deps/NAME-VERSION/ (a prefix
# with include/ and lib/) and is kept by version: a second run builds nothing
# and fetches nothing. Prints the prefixes, one a line, as NAME=PATH.
#
#   scripts/build-windows-deps.sh BUILD
#
# Needs what scripts/install-deps.sh installs (deb-src entries, dpkg-dev,
# mingw-w64, autoconf, automake, libtool, googletest, nlohmann-json3-dev).
set -euo pipefail
shopt -s inherit_errexit  # a failing build inside $(…) stops the script too

[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
mkdir -p "$1"
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEPS="$BUILD/windows-deps"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-2}
mkdir -p "$DEPS"

log() { echo "[windows-deps] $*" >&2; }

# The Debian version of the source package `apt-get source SELECTOR` would
# fetch, read from the lists (no download): the .dsc file's name.
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null |
    sed -n "s/^'[^']*' [^_ ]*_\([^ ]*\)\.dsc .*/\1/p" | head -n1
}

# Which selectors to try, in order: the newest source, then the release's
# own (a security update's files are not always on the mirror).
selectors() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  echo "$1"
  [ -z "$codename" ] || echo "$1/$codename"
}

# Unpacks the source package NAME (patched) into DIR/src and prints its
# version; uses a prefix already built for one of the candidate versions
# instead when there is one (then prints that version and makes no src).
fetch_source() {
  local name=$1 selector version
  for selector in $(selectors "$name"); do
    version=$(source_version "$selector")
    [ -n "$version" ] || continue
    if [ -f "$DEPS/$name-$version/.complete" ]; then
      echo "$version"
      return
    fi
  done
  local downloads="$DEPS/downloads/$name"
  for selector in $(selectors "$name"); do
    version=$(source_version "$selector")
    [ -n "$version" ] || continue
    rm -rf "$downloads"
    mkdir -p "$downloads"
    log "fetching the Debian source of $name $version"
    if (cd "$downloads" && apt-get source --download-only "$selector" >/dev/null 2>"$downloads.log"); then
      local work="$DEPS/$name-$version.work"
      rm -rf "$work"
      mkdir -p "$work"
      dpkg-source --no-check -x "$downloads/${name}_$version.dsc" "$work/src" >/dev/null
      echo "$version"
      return
    fi
    log "  not fetched ($(grep -m1 -o 'Failed to fetch [^ ]*' "$downloads.log" || echo "see $downloads.log"))"
  done
  echo "cannot fetch the Debian source of $name (is deb-src enabled? run scripts/install-deps.sh)" >&2
  exit 1
}

# Moves a finished prefix into place under its versioned name; its
# pkg-config and CMake files then name the final folder.
finish() {
  local prefix=$1
  find "$prefix.work/prefix" -name '*.la' -delete
  { grep -rl "$prefix.work/prefix" "$prefix.work/prefix" || true; } |
    xargs -r sed -i "s|$prefix.work/prefix|$prefix|g"
  touch "$prefix.work/prefix/.complete"
  rm -rf "$prefix"
  mv "$prefix.work/prefix" "$prefix"
  rm -rf "$prefix.work"
}

build_libsodium() {
  local version prefix
  version=$(fetch_source libsodium)
  prefix="$DEPS/libsodium-$version"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; return; fi
  log "building libsodium $version"
  local work="$prefix.work"
  (
    cd "$work/src"
    # Debian's tarball is the upstream tag, without a generated configure.
    [ -x configure ] || autoreconf -fi >/dev/null 2>&1
    # Minimal: the signature check needs Ed25519, BLAKE2b and Base64 only.
    ./configure --host=$HOST --prefix="$work/prefix" --disable-shared --enable-static \
      --enable-minimal --disable-pie --disable-ssp \
      CC=$HOST-gcc-posix CFLAGS="-O2" >"$work/configure.log" 2>&1
    make -j"$JOBS" >"$work/make.log" 2>&1
    make install >>"$work/make.log" 2>&1
  )
  # A static library: its users must not import its symbols from a DLL.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$work/prefix/lib/pkgconfig/libsodium.pc"
  finish "$prefix"
  echo "$prefix"
}

build_brotli() {
  local version prefix
  version=$(fetch_source brotli)
  prefix="$DEPS/brotli-$version"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; return; fi
  log "building brotli $version"
  local work="$prefix.work"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON >"$work/configure.log" 2>&1
  # Only the static libraries; the shared ones and the command-line tool are
  # of no use to a static program.
  cmake --build "$work/build" -j"$JOBS" \
    --target brotlicommon-static brotlidec-static brotlienc-static >"$work/make.log"
  mkdir -p "$work/prefix/lib/pkgconfig" "$work/prefix/include"
  cp -r "$work/src/c/include/brotli" "$work/prefix/include/"
  local part
  for part in common dec enc; do
    cp "$work/build/libbrotli$part-static.a" "$work/prefix/lib/libbrotli$part.a"
  done
  # The .pc files name shared libraries whose common part is private; linked
  # statically every user needs it.
  for part in common dec enc; do
    sed -e "s|^prefix=.*|prefix=$prefix|" \
      -e "s|^Libs: .*|Libs: -L\${libdir} -lbrotli$part$([ $part = common ] || echo " -lbrotlicommon")|" \
      -e '/^Requires.private:/d' \
      "$work/build/libbrotli$part.pc" >"$work/prefix/lib/pkgconfig/libbrotli$part.pc"
  done
  finish "$prefix"
  echo "$prefix"
}

build_googletest() {
  local version prefix
  version=$(dpkg-query -W -f='${Version}' googletest)
  prefix="$DEPS/googletest-$version"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; return; fi
  log "building googletest $version"
  local work="$prefix.work"
  rm -rf "$work"
  mkdir -p "$work"
  cmake -S /usr/src/googletest -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >"$work/configure.log" 2>&1
  cmake --build "$work/build" -j"$JOBS" >"$work/make.log"
  cmake --install "$work/build" >>"$work/make.log"
  finish "$prefix"
  echo "$prefix"
}

# Header-only: only its own include folder (and its CMake files), never the
# rest of /usr/include, goes to the Windows build.
copy_nlohmann_json() {
  local version prefix
  version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
  prefix="$DEPS/nlohmann-json-$version"
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; return; fi
  local work="$prefix.work"
  rm -rf "$work"
  mkdir -p "$work/prefix/include" "$work/prefix/share/cmake"
  cp -r /usr/include/nlohmann "$work/prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$work/prefix/share/cmake/"
  finish "$prefix"
  echo "$prefix"
}

started=$(date +%s)
echo "libsodium=$(build_libsodium)"
echo "brotli=$(build_brotli)"
echo "googletest=$(build_googletest)"
echo "nlohmann-json=$(copy_nlohmann_json)"
log "done in $(($(date +%s) - started)) s"
