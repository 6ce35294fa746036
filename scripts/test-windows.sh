#!/usr/bin/env bash
# Tests the Windows build (scripts/build-windows.sh BUILD) under Wine: the
# host's unit tests (the GoogleTest programs of host/, host/loopback/ and
# host/update/), then the program end to end with Linux Chromium as its
# browser (host/tests/e2e/windows/run-wine-e2e.sh).
#
#   scripts/test-windows.sh BUILD
#
# The Wine prefix is BUILD/wine-prefix, made once and reused.
set -uo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$BUILD/windows"
started=$(date +%s)
source "$ROOT/scripts/wine-env.sh"
wine_prefix_ready "$BUILD" || exit 1
# One wineserver for the whole run: a program started just as the previous
# one's server lingered out loses it ("wine client error: recvmsg").
"$WINESERVER" -p
trap '"$WINESERVER" -k 2>/dev/null' EXIT

# Cases left out under Wine, each Linux-only by nature or a Wine limit:
linux_only=(
  # dpkg's file lists: no package manager owns a Windows program.
  'FileListNames.*' 'InstalledByPackage.*'
  # Installing a Linux program (renamed over the running one); on Windows the
  # install starts the installer and ends the process, which the Wine
  # installer test covers.
  'UpdateSteps.InstallingOnLinuxReplacesTheProgramFile'
  'UpdateService.CheckThenDownloadAndInstallReplacesTheProgram'
  'UpdateService.DownloadKeepsTheVerifiedInstallerForInstall'
  'UpdateService.ProgressForAPageThatUnloadedIsDropped'
)
wine_limits=(
  # Wine 8 does not apply SO_RCVTIMEO to a blocking receive, nor does a
  # shutdown() from another thread wake one (Windows does both).
  'NetSocket.ReceiveTimeOutEndsAWaitWithAnError'
  'NetSocket.ShutdownWakesABlockedReceive'
  # For the same reason WinHTTP under Wine stays in a handshake with a silent
  # server: neither its time-outs nor closing its handle end the wait.
  'HttpsGet.ATransferThatHearsNothingFailsAfterTheStallLimit'
  'HttpsGet.StopsWhenTheHostEnds'
)
excluded=$(IFS=:; echo "${linux_only[*]}:${wine_limits[*]}")

failed=0
for test in host/loopback/tallyhold_loopback_tests host/tallyhold_host_tests \
            host/update/tallyhold_update_tests; do
  exe="$OUT/$test.exe"
  if [ ! -f "$exe" ]; then
    echo "[windows-tests] missing $exe: run scripts/build-windows.sh $BUILD" >&2
    failed=1
    continue
  fi
  echo "[windows-tests] $(basename "$exe") under wine64"
  log="$OUT/$(basename "$test").log"
  timeout 600 "$WINE" "$exe" --gtest_filter="-$excluded" >"$log" 2>&1
  status=$?
  grep -aE '^\[  (PASSED|FAILED) |^\[==========\] .* ran' "$log"
  if [ $status -ne 0 ]; then
    echo "[windows-tests] $(basename "$exe") failed (status $status); its output: $log" >&2
    grep -aB3 -A12 '^\[  FAILED  \]' "$log" | head -80 >&2
    failed=1
  fi
done

"$ROOT/host/tests/e2e/windows/run-wine-e2e.sh" "$BUILD" || failed=1

echo "[windows-tests] done in $(($(date +%s) - started)) s" >&2
exit $failed
