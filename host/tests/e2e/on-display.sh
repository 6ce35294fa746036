# Sourced by the run-*-e2e.sh scripts after they set `suite` (the name their
# summary line uses) and `build`.
#   require_built FILE...   ends the run, as one failed check, when a file of
#                           the build is missing
#   require_automation      the same when the build cannot be driven (needs
#                           -DTALLYHOLD_TEST_AUTOMATION=ON)
#   on_display COMMAND...   runs COMMAND on a fresh Xvfb screen with a
#                           throw-away home ($scratch, removed on exit), so a
#                           test never touches the user's stored settings

give_up() {
  echo "$1"
  echo "$suite: 0 passed, 1 failed"
  exit 1
}

require_built() {
  local file
  for file in "$@"; do
    [ -e "$build/$file" ] || give_up "missing $build/$file: build the test build first"
  done
}

require_automation() {
  grep -q '^TALLYHOLD_TEST_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
    give_up "the build in $build was not configured with -DTALLYHOLD_TEST_AUTOMATION=ON"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/cache" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

on_display() {
  HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
    XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
}
