# Sourced by the Windows test scripts: the Wine program and environment for
# the test prefix BUILD/wine-prefix.
#   source scripts/wine-env.sh; wine_prefix_ready BUILD

# Debian's wine64 package puts the loader in /usr/lib/wine; the `wine`
# package adds wrappers on PATH. Either does.
WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEDEBUG=-all

# Points WINEPREFIX at BUILD/wine-prefix, making it the first time (about
# 15 seconds). False when Wine is missing or the prefix cannot be made.
wine_prefix_ready() {
  export WINEPREFIX="$1/wine-prefix"
  if [ ! -x "$WINE" ]; then
    echo "wine64 is missing: run scripts/install-deps.sh" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "[wine] making the prefix $WINEPREFIX" >&2
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w 2>/dev/null || true
  fi
  [ -f "$WINEPREFIX/system.reg" ]
}
