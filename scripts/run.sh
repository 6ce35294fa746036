#!/usr/bin/env bash
# Builds what running needs and runs the app against a local reference service.
#   bash scripts/run.sh [--port N] [--log-requests] [--fresh]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${TALLYHOLD_BUILD:-$ROOT/build}
PORT=${TALLYHOLD_PORT:-8787}
LOG_REQUESTS=0
FRESH=0

usage() {
  cat <<USAGE
Usage: bash scripts/run.sh [--port N] [--log-requests] [--fresh]

Builds the reference service, the interface and the desktop window, starts the
service with the development sign-in on 127.0.0.1 and opens the window.

  --port N        port of the local service (default 8787, or TALLYHOLD_PORT)
  --log-requests  print one line per request the service answers (off by default)
  --fresh         start from an empty development database
  --help          this text

Environment: TALLYHOLD_PORT, TALLYHOLD_BUILD (build folder, default build/), JOBS.
USAGE
}

while (($#)); do
  case $1 in
    --port) PORT=${2:-}; shift 2 || { usage >&2; exit 2; } ;;
    --port=*) PORT=${1#--port=}; shift ;;
    --log-requests) LOG_REQUESTS=1; shift ;;
    --fresh) FRESH=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

if ! [[ $PORT =~ ^[0-9]+$ ]] || ((PORT < 1 || PORT > 65535)); then
  echo "The port must be a number from 1 to 65535, got '$PORT'." >&2
  exit 2
fi
SERVICE_ADDR=127.0.0.1:$PORT

# Before any building: a busy port would only show up minutes later.
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "Something already listens on $SERVICE_ADDR." >&2
  echo "Stop it, or pick another port: bash scripts/run.sh --port $((PORT + 1))" >&2
  exit 1
fi
echo "Using port $PORT: the service will answer on http://$SERVICE_ADDR"

bash scripts/install-deps.sh
# Only the service, the interface and the window; no test targets. The window
# and the interface have the service address built in, so the port is part of
# the build.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DTALLYHOLD_SERVICE_URL="http://$SERVICE_ADDR" >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target tallyhold-service brask-tallyhold ui_dist

DATA_DIR=$BUILD/dev-data
DATABASE=$DATA_DIR/service.sqlite
mkdir -p "$DATA_DIR"
if ((FRESH)); then
  rm -f "$DATABASE" "$DATABASE-wal" "$DATABASE-shm"
  echo "Started afresh: the development database was removed."
fi

# The service logs every request on its error stream as "METHOD PATH STATUS"
# (three fields without spaces; any method, also one it refused); unless asked
# for, those lines are dropped here and only real messages pass: errors
# ("error: ...") and start-up lines, which never take that form.
request_line='^[^ :]+ [^ ]+ [0-9]{3}$'
filter_requests() {
  if ((LOG_REQUESTS)); then cat; else grep --line-buffered -Ev "$request_line" || true; fi
}

"$BUILD/service/tallyhold-service" --listen "$SERVICE_ADDR" --dev-signin --db "$DATABASE" \
  --ui "$BUILD/ui-dist" 2> >(filter_requests >&2) &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null' EXIT

for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { echo "The service did not start." >&2; exit 1; }
  sleep 0.2
done

cat <<MSG

Reference service on http://$SERVICE_ADDR (development sign-in: any e-mail address signs in).
Development data: $DATABASE
  To start afresh, stop this (Ctrl-C) and run: bash scripts/run.sh --fresh
Request logging is $( ((LOG_REQUESTS)) && echo on || echo 'off (turn it on with --log-requests)').
MSG

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the window on display ${DISPLAY:-$WAYLAND_DISPLAY}; closing it stops the service."
  "$BUILD/host/brask-tallyhold"
else
  cat <<MSG

There is no display here (DISPLAY and WAYLAND_DISPLAY are empty), so the window
cannot open from this terminal. Keep this terminal open: it keeps the service
running until you press Ctrl-C.

To open the window, run in a second terminal that has a display (a desktop
session, or ssh -X):
    $BUILD/host/brask-tallyhold
The window appears on that terminal's display.

Without any screen, a virtual display works too (the window then opens there,
unseen):
    xvfb-run -a -s "-screen 0 1600x1000x24" $BUILD/host/brask-tallyhold

Or open http://$SERVICE_ADDR in a browser: the service serves the same interface.
MSG
  wait "$service_pid"
fi
