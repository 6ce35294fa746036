#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need.
# Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build clang clang-format libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev zlib1g-dev libboost1.81-dev libicu-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libsodium-dev
  libcpp-httplib-dev  # only the service tests: an HTTP client independent of the server
  libcurl4-openssl-dev minisign openssl jq
  libgtest-dev googletest postgresql-15
  haproxy  # the balancer in front of several service processes in the tests
  xvfb xauth xdotool x11-utils imagemagick
  lintian desktop-file-utils appstream fakeroot dpkg-dev systemd  # the Debian packages and their checks
  librsvg2-bin  # rsvg-convert: the icons of the packages and of the installable web app
  chromium fonts-dejavu-core fonts-noto-color-emoji fonts-symbola sqlite3 curl iproute2 procps wrk hyperfine
  nodejs npm
  # The Windows build, its tests under Wine and its installer (dpkg-dev above
  # also unpacks the Debian sources of the Windows build's libraries).
  mingw-w64 g++-mingw-w64-x86-64-posix wine64 nsis
  autoconf automake libtool  # libsodium's Debian source has no generated configure
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian on a developer machine: keep what is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian source packages: the Windows build cross-compiles libsodium and
# Brotli from them (scripts/build-windows-deps.sh). A deb-src entry beside each
# deb entry of the Debian sources file, added once.
DEBIAN_SOURCES=/etc/apt/sources.list.d/debian.sources
if [ -f "$DEBIAN_SOURCES" ] && ! grep -q '^Types:.*deb-src' "$DEBIAN_SOURCES"; then
  echo "Adding deb-src entries to $DEBIAN_SOURCES"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  sed 's/^Types: deb$/Types: deb deb-src/' "$DEBIAN_SOURCES" | $SUDO tee "$DEBIAN_SOURCES.new" >/dev/null
  $SUDO mv "$DEBIAN_SOURCES.new" "$DEBIAN_SOURCES"
  $SUDO apt-get update -qq
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is needed (found $(node --version))." >&2
  exit 1
fi
