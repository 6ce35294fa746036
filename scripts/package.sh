#!/usr/bin/env bash
# Builds the two Debian packages from one build folder:
#   brask-tallyhold_VERSION_amd64.deb   the desktop app
#   tallyhold-service_VERSION_amd64.deb the service with its built-in interface
#
#   bash scripts/package.sh                      # release build in build-release, packages in dist/
#   bash scripts/package.sh --build-dir DIR --out DIR [--test-build] [--no-build]
#
# A build made for the tests (TALLYHOLD_TEST_AUTOMATION=ON lets WebDriver
# drive the app and trusts a test certificate authority) is refused unless
# --test-build says the packages are only for the test machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-release
OUT=$ROOT/dist
TEST_BUILD=0
DO_BUILD=1
while (($#)); do
  case $1 in
    --build-dir) BUILD=$(realpath -m "$2"); shift 2 ;;
    --out) OUT=$(realpath -m "$2"); shift 2 ;;
    --test-build) TEST_BUILD=1; shift ;;
    --no-build) DO_BUILD=0; shift ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

for tool in dpkg-deb dpkg-shlibdeps fakeroot strip gzip rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done

if ((DO_BUILD)); then
  bash scripts/install-deps.sh
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-2}" --target brask-tallyhold tallyhold-service
fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
[ -f "$BUILD/CMakeCache.txt" ] || { echo "package.sh: $BUILD is not a build folder" >&2; exit 1; }
VERSION=$(cache_value TALLYHOLD_VERSION)
if [ "$(cache_value TALLYHOLD_TEST_AUTOMATION)" = ON ] && ((!TEST_BUILD)); then
  echo "package.sh: $BUILD is a test build (TALLYHOLD_TEST_AUTOMATION=ON); packages for users come from a release build" >&2
  exit 1
fi
APP_BIN=$BUILD/host/brask-tallyhold
SERVICE_BIN=$BUILD/service/tallyhold-service
for bin in "$APP_BIN" "$SERVICE_BIN"; do
  [ -x "$bin" ] || { echo "package.sh: $bin is missing; build it first" >&2; exit 1; }
done

MAINTAINER="BRASK-Tallyhold developers <tallyhold@brask.app>"
DATE_RFC2822=$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}")
DATE_ISO=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}" +%Y-%m-%d)
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
mkdir -p "$OUT"

# Fills @VERSION@ and @DATE@ in a template.
fill() { sed -e "s/@VERSION@/$VERSION/g" -e "s/@DATE@/$DATE_ISO/g" "$1"; }

# The documentation every package carries: copyright and changelog.
add_docs() {
  local root=$1 name=$2 doc
  doc=$root/usr/share/doc/$name
  install -d -m 0755 "$doc"
  cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: BRASK-Tallyhold
Source: https://tallyhold.brask.app

Files: *
Copyright: 2026 BRASK
License: proprietary
 All rights reserved.
EOF
  chmod 0644 "$doc/copyright"
  printf '%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$name" "$VERSION" "$VERSION" "$MAINTAINER" "$DATE_RFC2822" | gzip -9n >"$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
}

add_man() {
  local root=$1 section=$2 template=$3 name=$4
  install -d -m 0755 "$root/usr/share/man/man$section"
  fill "$template" | gzip -9n >"$root/usr/share/man/man$section/$name.$section.gz"
  chmod 0644 "$root/usr/share/man/man$section/$name.$section.gz"
}

add_binary() {
  local from=$1 to=$2
  install -D -m 0755 "$from" "$to"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$to"
}

# Runtime libraries as package names with versions, from the binaries.
shlib_depends() {
  local root=$1 work
  work=$(mktemp -d)
  mkdir -p "$work/debian"
  printf 'Source: tallyhold\n\nPackage: tallyhold\nArchitecture: amd64\n' >"$work/debian/control"
  (cd "$work" && dpkg-shlibdeps -O "${@:2}" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$work"
}

write_control() {
  local root=$1 name=$2 depends=$3 section=$4 summary=$5 description=$6
  install -d -m 0755 "$root/DEBIAN"
  {
    echo "Package: $name"
    echo "Version: $VERSION"
    echo "Architecture: amd64"
    echo "Maintainer: $MAINTAINER"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Homepage: https://tallyhold.brask.app"
    echo "Description: $summary"
    printf '%s\n' "$description" | fold -s -w 78 | sed 's/ *$//; s/^/ /'
  } >"$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control"
}

build_deb() {
  local root=$1 name=$2
  local deb=$OUT/${name}_${VERSION}_amd64.deb
  fakeroot dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb"
}

# --- the desktop app
APP=$STAGE/brask-tallyhold
add_binary "$APP_BIN" "$APP/usr/bin/brask-tallyhold"
install -D -m 0644 packaging/desktop/com.brask.tallyhold.desktop \
  "$APP/usr/share/applications/com.brask.tallyhold.desktop"
install -d -m 0755 "$APP/usr/share/metainfo"
fill packaging/desktop/com.brask.tallyhold.metainfo.xml >"$APP/usr/share/metainfo/com.brask.tallyhold.metainfo.xml"
chmod 0644 "$APP/usr/share/metainfo/com.brask.tallyhold.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  icon_dir=$APP/usr/share/icons/hicolor/${size}x${size}/apps
  install -d -m 0755 "$icon_dir"
  rsvg-convert -w "$size" -h "$size" packaging/desktop/tallyhold.svg -o "$icon_dir/com.brask.tallyhold.png"
  chmod 0644 "$icon_dir/com.brask.tallyhold.png"
done
install -D -m 0644 packaging/desktop/tallyhold.svg \
  "$APP/usr/share/icons/hicolor/scalable/apps/com.brask.tallyhold.svg"
add_man "$APP" 1 packaging/desktop/brask-tallyhold.1 brask-tallyhold
add_docs "$APP" brask-tallyhold
app_depends=$(shlib_depends "$APP" -e"$APP/usr/bin/brask-tallyhold")
# The window needs these by name, whatever the linker records.
for runtime in libwebkit2gtk-4.1-0 libgtk-3-0; do
  [[ "$app_depends" == *"$runtime "* || "$app_depends" == *"$runtime," || "$app_depends" == *"$runtime" ]] ||
    app_depends="$app_depends, $runtime"
done
write_control "$APP" brask-tallyhold "$app_depends" misc "Logistics for Star Citizen clans (desktop app)" \
  "Keep a clan's inventory of mined materials, gems and salvage, record who owns which blueprints, run a crafting queue and settle transfers between the clan and its members. The app shows the interface of a Tallyhold service in its own window and signs in through the system's loopback address. Updates come through the package manager."

# --- the service
SVC=$STAGE/tallyhold-service
add_binary "$SERVICE_BIN" "$SVC/usr/bin/tallyhold-service"
install -D -m 0644 packaging/service/tallyhold-service.service \
  "$SVC/lib/systemd/system/tallyhold-service.service"
install -D -m 0644 packaging/service/tallyhold.env "$SVC/etc/tallyhold/tallyhold.env"
add_man "$SVC" 8 packaging/service/tallyhold-service.8 tallyhold-service
add_docs "$SVC" tallyhold-service
install -d -m 0755 "$SVC/DEBIAN"
for script in postinst prerm postrm; do
  install -m 0755 "packaging/service/$script" "$SVC/DEBIAN/$script"
done
echo /etc/tallyhold/tallyhold.env >"$SVC/DEBIAN/conffiles"
chmod 0644 "$SVC/DEBIAN/conffiles"
svc_depends=$(shlib_depends "$SVC" -e"$SVC/usr/bin/tallyhold-service")
write_control "$SVC" tallyhold-service "$svc_depends, adduser" net "Logistics service for Star Citizen clans" \
  "The service behind BRASK-Tallyhold: clans' inventory, blueprint ownership, crafting queue and transfers, with sign-in through Google or another OpenID provider. The interface for browsers is built in, so one program and its database serve a clan. SQLite by default, PostgreSQL for larger clans. Runs under systemd as its own user with its data in /var/lib/tallyhold."

build_deb "$APP" brask-tallyhold
build_deb "$SVC" tallyhold-service
