#!/usr/bin/env bash
# Runs every test: installs what is missing, builds a test build, checks the
# style, then the C++ unit tests (the service's against SQLite and again
# against a throw-away PostgreSQL cluster that ctest starts and stops), the
# interface's component tests, the fuzz run, the browser end-to-end tests and
# the desktop host under Xvfb (WebKitGTK and browser-window backends), the
# Windows build under Wine, then builds the Debian packages and installs,
# runs and removes them.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${TALLYHOLD_TEST_BUILD:-$ROOT/build-test}
JOBS=${JOBS:-2}
# The end-to-end tests start the reference service on this loopback port; the
# interface of the test build is built to talk to it. The self-update test
# serves updates over HTTPS on the port after it.
export TALLYHOLD_E2E_PORT=${TALLYHOLD_E2E_PORT:-8787}
UPDATE_PORT=$((TALLYHOLD_E2E_PORT + 1))

bash scripts/install-deps.sh || exit 1

echo "== configure and build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLYHOLD_SERVICE_URL="http://127.0.0.1:$TALLYHOLD_E2E_PORT" \
  -DTALLYHOLD_UPDATE_ENDPOINT="https://127.0.0.1:$UPDATE_PORT/api/updates/latest" \
  -DTALLYHOLD_TEST_AUTOMATION=ON >/dev/null || exit 1
cmake --build "$BUILD" -j "$JOBS" || exit 1

passed=0
failed=0
failed_names=()
step() {
  local name=$1
  shift
  echo
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_names+=("$name")
  fi
}

cpp_files() { git ls-files 'common/*.cpp' 'common/*.h' 'host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h'; }
step "C++ format (clang-format)" bash -c "$(declare -f cpp_files); cpp_files | xargs -r clang-format --dry-run --Werror"
step "interface lint (eslint, prettier, tsc)" bash -c "cd ui && npm run --silent lint && npm run --silent typecheck"
step "C++ unit tests (ctest)" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
step "interface component tests (vitest)" bash -c "cd ui && npx vitest run"
if [ -x host/tests/fuzz/run-fuzz.sh ] || [ -f host/tests/fuzz/run-fuzz.sh ]; then
  step "request-line fuzzing (libFuzzer)" bash host/tests/fuzz/run-fuzz.sh "$BUILD/fuzz"
fi
step "browser end-to-end tests (Chromium)" bash -c "cd ui && TALLYHOLD_SERVICE_BIN='$BUILD/service/tallyhold-service' TALLYHOLD_UI_DIST='$BUILD/ui-dist' npx vitest run --config vitest.e2e.config.ts --passWithNoTests"
if [ -f host/tests/e2e/run-host-e2e.sh ]; then
  step "desktop host under Xvfb" bash host/tests/e2e/run-host-e2e.sh "$BUILD"
fi
if [ -f host/tests/e2e/signin/run-signin-e2e.sh ]; then
  step "desktop sign-in under Xvfb" bash host/tests/e2e/signin/run-signin-e2e.sh "$BUILD"
fi
if [ -f host/tests/e2e/look/run-look-e2e.sh ]; then
  step "desktop window look under Xvfb" bash host/tests/e2e/look/run-look-e2e.sh "$BUILD"
fi
step "desktop browser-window backend under Xvfb (Chromium)" bash host/tests/e2e/browser/run-browser-e2e.sh "$BUILD"
step "desktop web-process failures under Xvfb" bash host/tests/e2e/web-process/run-web-process-e2e.sh "$BUILD"
step "desktop self-update under Xvfb" bash host/tests/e2e/update/run-update-e2e.sh "$BUILD"
step "Windows build (mingw-w64)" bash scripts/build-windows.sh "$BUILD"
step "Windows program under Wine: unit tests, end to end with Chromium" bash scripts/test-windows.sh "$BUILD"
step "Windows installer under Wine: install, update, uninstall" bash packaging/tests/run-windows-installer-test.sh "$BUILD"
step "Debian packages: build, check, install, run, remove" bash packaging/tests/run-package-test.sh "$BUILD"

echo
if ((failed)); then
  printf 'failed: %s\n' "${failed_names[@]}"
fi
echo "test-suites: $passed passed, $failed failed"
((failed == 0))
