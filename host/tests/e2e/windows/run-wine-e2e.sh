#!/usr/bin/env bash
# The Windows test build (scripts/build-windows.sh BUILD) end to end under
# Wine with Linux Chromium as its browser, against the Linux build's
# reference service with its development sign-in.
#   host/tests/e2e/windows/run-wine-e2e.sh <build dir> [service binary]
set -u
build=$(cd "${1:?usage: run-wine-e2e.sh <build dir> [service binary]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
suite=wine-e2e
source "$here/../on-display.sh"
source "$root/scripts/wine-env.sh"
service=${2:-$build/service/tallyhold-service}
require_built windows/host/brask-tallyhold.exe
require_automation
[ -x "$service" ] || give_up "missing $service: build the service or name one"
wine_prefix_ready "$build" || give_up "no Wine prefix in $build/wine-prefix"

# Wine starts a Linux program named by its Z: path (the Linux root); the
# chromium in /usr/bin is a shell script, the program itself is in /usr/lib.
browser=${TALLYHOLD_WINE_BROWSER:-'Z:\usr\lib\chromium\chromium'}
[ -x /usr/lib/chromium/chromium ] || give_up "no /usr/lib/chromium/chromium: install chromium"
# The service the build was made against (TALLYHOLD_SERVICE_URL).
service_url=$(sed -n 's/^TALLYHOLD_SERVICE_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
port=${service_url##*:}

# The program's data folder: %LOCALAPPDATA%\com.brask.tallyhold in the prefix.
user=$(id -un)
wine_data="$WINEPREFIX/drive_c/users/$user/AppData/Local/com.brask.tallyhold"

# The program runs under wine64.
launcher="$scratch/run-windows-program"
cat >"$launcher" <<LAUNCH
#!/bin/sh
exec "$WINE" "$build/windows/host/brask-tallyhold.exe" "\$@"
LAUNCH
chmod +x "$launcher"
mkdir -p "$scratch/work"
cd "$scratch/work" || exit 1

extra="--disable-gpu --disable-dev-shm-usage"
[ "$(id -u)" = 0 ] && extra="--no-sandbox $extra"
TALLYHOLD_BROWSER="$browser" TALLYHOLD_BROWSER_ARGS="${TALLYHOLD_BROWSER_ARGS:-$extra}" \
  TALLYHOLD_E2E_PORT="$port" TALLYHOLD_WINE="$WINE" \
  on_display node "$here/wine-e2e.mjs" "$launcher" "$wine_data" "$service" \
  "$scratch/service.sqlite" "$build/wine-e2e"
