#!/usr/bin/env bash
# The Windows installer under Wine: silent install, start from the Start menu
# shortcut, a signed update over HTTPS to the test build's 0.6.1 installer,
# silent uninstall. Needs the test build and its Windows build
# (scripts/build-windows.sh BUILD); the Wine prefix is <build>/wine-prefix,
# made on the first run and reused.
#   packaging/tests/run-windows-installer-test.sh <build dir>
set -u
build=$(cd "${1:?usage: run-windows-installer-test.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
suite=windows-installer
source "$here/../../host/tests/e2e/on-display.sh"
require_built service/tallyhold-service host/brask-tallyhold-next \
  windows/host/brask-tallyhold.exe windows/host/brask-tallyhold-next.exe
require_automation
for tool in makensis minisign jq; do
  command -v "$tool" >/dev/null || give_up "$tool is missing (scripts/install-deps.sh)"
done
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || give_up "wine64 is missing (scripts/install-deps.sh)"

on_display node "$here/windows-installer-test.mjs" "$build" "$scratch"
