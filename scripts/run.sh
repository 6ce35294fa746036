#!/usr/bin/env bash
# Builds everything and runs the app against a local reference service.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${TALLYHOLD_BUILD:-$ROOT/build}
SERVICE_ADDR=127.0.0.1:8787

bash scripts/install-deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLYHOLD_SERVICE_URL="http://$SERVICE_ADDR" >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}"

if curl -fs "http://$SERVICE_ADDR/api/v1/roles" >/dev/null 2>&1 \
  || (exec 3<>"/dev/tcp/127.0.0.1/8787") 2>/dev/null; then
  echo "Something already listens on $SERVICE_ADDR; stop it first." >&2
  exit 1
fi

"$BUILD/service/tallyhold-service" --listen "$SERVICE_ADDR" --dev-signin --ui "$BUILD/ui-dist" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null' EXIT
echo "Reference service on http://$SERVICE_ADDR (development sign-in enabled)."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD/host/brask-tallyhold"
else
  cat <<MSG
No display found, so the desktop window cannot open here. Either:
  - run the window under a virtual display:  xvfb-run -a -s "-screen 0 1600x1000x24" $BUILD/host/brask-tallyhold
  - or open http://$SERVICE_ADDR in a browser: the service serves the same interface.
The service keeps running until you press Ctrl-C.
MSG
  wait "$service_pid"
fi
