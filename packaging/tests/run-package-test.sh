#!/usr/bin/env bash
# Builds both Debian packages from a test build, checks them with the
# validators, installs them for real with apt, starts the service from its
# unit's ExecStart line (there is no systemd here) and checks that it answers
# and serves the interface, then removes both and checks that nothing of them
# is left. Prints "package-test: N passed, N failed".
#   bash packaging/tests/run-package-test.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(realpath "${1:?usage: run-package-test.sh BUILD}")
OUT=$BUILD/packages
PORT=${TALLYHOLD_PACKAGE_TEST_PORT:-$((${TALLYHOLD_E2E_PORT:-8787} + 5))}
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "package-test: $passed passed, $failed failed"
  ((failed == 0))
  exit
}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Never touch a real installation: this test installs and purges the packages.
MARKER=/var/lib/tallyhold/.package-test
for name in brask-tallyhold tallyhold-service; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" && [ ! -e "$MARKER" ]; then
    echo "package-test: $name is installed on this machine; not testing over it" >&2
    exit 1
  fi
done
if [ -d /var/lib/tallyhold ] && [ ! -e "$MARKER" ]; then
  echo "package-test: /var/lib/tallyhold holds data of a real installation; not testing over it" >&2
  exit 1
fi
rm -rf "$OUT"
if ! debs=$(bash scripts/package.sh --build-dir "$BUILD" --out "$OUT" --test-build --no-build); then
  check "both packages build" false
  finish
fi
APP_DEB=$(grep '/brask-tallyhold_' <<<"$debs")
SVC_DEB=$(grep '/tallyhold-service_' <<<"$debs")
check "both packages build" test -f "$APP_DEB" -a -f "$SVC_DEB"
echo "$APP_DEB"
echo "$SVC_DEB"

# --- validators, on the files as packaged
UNPACK=$(mktemp -d)
trap 'rm -rf "$UNPACK"' EXIT
dpkg-deb -x "$APP_DEB" "$UNPACK/app"
dpkg-deb -x "$SVC_DEB" "$UNPACK/svc"
echo "-- desktop-file-validate"
check "desktop file is valid" desktop-file-validate "$UNPACK/app/usr/share/applications/com.brask.tallyhold.desktop"
echo "-- appstreamcli validate --no-net"
check "AppStream metainfo is valid" appstreamcli validate --no-net "$UNPACK/app/usr/share/metainfo/com.brask.tallyhold.metainfo.xml"
icons_ok() {
  local size
  for size in 16 24 32 48 64 128 256 512; do
    local icon=$UNPACK/app/usr/share/icons/hicolor/${size}x${size}/apps/com.brask.tallyhold.png
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || { echo "  $icon"; return 1; }
  done
}
check "icons in every hicolor size from 16 to 512" icons_ok
app_depends=$(dpkg-deb -f "$APP_DEB" Depends)
echo "app depends: $app_depends"
check "the app depends on WebKitGTK 4.1 and GTK 3 by name" \
  bash -c '[[ "$1" == *libwebkit2gtk-4.1-0* && "$1" == *libgtk-3-0* ]]' _ "$app_depends"
lintian_clean() {
  local deb=$1 report
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1)
  [ -n "$report" ] && printf '%s\n' "$report" | sed 's/^/  /'
  ! grep -q '^E: ' <<<"$report"
}
echo "-- lintian"
check "lintian: no errors in the app package" lintian_clean "$APP_DEB"
check "lintian: no errors in the service package" lintian_clean "$SVC_DEB"

# --- install for real
echo "-- apt-get install"
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$APP_DEB" "$SVC_DEB" >"$UNPACK/install.log" 2>&1; then
  cat "$UNPACK/install.log"
  check "both packages install with apt" false
  finish
fi
check "both packages install with apt" true
touch "$MARKER"
UNIT=/lib/systemd/system/tallyhold-service.service
echo "-- systemd-analyze verify"
check "the unit verifies" systemd-analyze verify "$UNIT"
check "the service runs as its own system user" getent passwd tallyhold
check "the data folder belongs to the service" \
  bash -c '[ "$(stat -c %U:%a /var/lib/tallyhold)" = tallyhold:750 ]'
check "the installed app finds every library" bash -c '! ldd /usr/bin/brask-tallyhold | grep -q "not found"'
# The packaged app in a window: it must leave updates to the package manager.
app_log=$(mktemp)
setsid xvfb-run -a -s "-screen 0 1280x800x24" timeout 30 /usr/bin/brask-tallyhold >"$app_log" 2>&1 &
app_pid=$!
for _ in $(seq 1 150); do
  grep -q "self-update is off" "$app_log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
check "the packaged app turns self-update off and says why" \
  grep -q "self-update is off: /usr/bin/brask-tallyhold belongs to the package brask-tallyhold" "$app_log"
kill -- -"$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
sed 's/^/  app: /' "$app_log"
rm -f "$app_log"
check "the service has a man page" test -f /usr/share/man/man8/tallyhold-service.8.gz
check "the service answers --help" bash -c '/usr/bin/tallyhold-service --help | grep -q -- --listen'

unit_value() { sed -n "s/^$1=//p" "$UNIT" | head -n1; }
exec_start=$(unit_value ExecStart)
env_file=$(unit_value EnvironmentFile)
user=$(unit_value User)
echo "ExecStart: $exec_start (as $user, environment from $env_file)"
# What systemd would do: the environment file, then the ExecStart line as
# the unit's user; only the port moves, so the test does not collide.
mapfile -t environment < <(grep -E '^[A-Z_]+=' "$env_file")
LOG=$(mktemp)
# shellcheck disable=SC2086
runuser -u "$user" -- env -i PATH=/usr/bin:/bin "${environment[@]}" TALLYHOLD_LISTEN=127.0.0.1:$PORT \
  $exec_start >"$LOG" 2>&1 &
service_pid=$!
answered=0
for _ in $(seq 1 100); do
  if curl -fsS -o /dev/null "http://127.0.0.1:$PORT/api/updates/latest" 2>/dev/null; then
    answered=1
    break
  fi
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
check "the service started from ExecStart answers" test "$answered" = 1
check "it serves the interface" bash -c "curl -fsS http://127.0.0.1:$PORT/ | grep -qi '<!doctype html'"
check "it keeps its database in /var/lib/tallyhold" test -f /var/lib/tallyhold/tallyhold.sqlite
kill "$service_pid" 2>/dev/null
wait "$service_pid" 2>/dev/null
sed 's/^/  service: /' "$LOG"
rm -f "$LOG"

# --- remove
echo "-- apt-get purge"
app_files=$(dpkg -L brask-tallyhold | while read -r f; do [ -f "$f" ] && echo "$f"; done)
svc_files=$(dpkg -L tallyhold-service | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq brask-tallyhold tallyhold-service >"$UNPACK/purge.log" 2>&1; then
  check "both packages are removed" true
else
  cat "$UNPACK/purge.log"
  check "both packages are removed" false
fi
nothing_left() {
  local f left=0
  for f in $app_files $svc_files; do
    if [ -e "$f" ]; then
      echo "  left behind: $f"
      left=1
    fi
  done
  ((left == 0))
}
check "no file of either package is left" nothing_left
check "the clan's data is kept" test -f /var/lib/tallyhold/tallyhold.sqlite
rm -rf /var/lib/tallyhold
finish
