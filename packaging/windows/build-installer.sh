#!/usr/bin/env bash
# Builds the Windows installer (NSIS) of one program file.
#   packaging/windows/build-installer.sh WORK VERSION EXE OUT
# WORK: a folder for intermediate files (the icon); VERSION: the program's
# semantic version; EXE: the Windows program (brask-tallyhold.exe); OUT: the
# installer to write. TALLYHOLD_INSTALLER_WAIT_SECONDS (default 30): how long
# the installer waits for a running program to end; tests shorten it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if (($# != 4)); then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
work=$1 version=$2 exe=$3 out=$4

semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$'
[[ $version =~ $semver ]] || { echo "not a semantic version: $version" >&2; exit 1; }
# The version resource holds four numbers; pre-release and build parts do not fit.
vi_version="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}.0"
[ -f "$exe" ] || { echo "no program at $exe" >&2; exit 1; }
[ "$(head -c 2 "$exe")" = MZ ] || { echo "$exe is not a Windows program" >&2; exit 1; }
for tool in makensis rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done

mkdir -p "$work" "$(dirname "$out")"
work=$(cd "$work" && pwd)
icon=$work/tallyhold.ico
if [ ! -s "$icon" ] || [ "$root/packaging/desktop/tallyhold.svg" -nt "$icon" ]; then
  pngs=()
  for size in 16 24 32 48 64 256; do
    rsvg-convert -w "$size" -h "$size" "$root/packaging/desktop/tallyhold.svg" -o "$work/icon-$size.png"
    pngs+=("$work/icon-$size.png")
  done
  convert "${pngs[@]}" "$icon"
fi

# makensis reads paths relative to the script; give it absolute ones.
wait_seconds=${TALLYHOLD_INSTALLER_WAIT_SECONDS:-30}
[[ $wait_seconds =~ ^[1-9][0-9]*$ ]] || { echo "not a number of seconds: $wait_seconds" >&2; exit 1; }
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
makensis -V2 -NOCD -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DVI_VERSION=$vi_version" \
  "-DEXE=$(abs "$exe")" "-DOUTFILE=$(abs "$out")" "-DICON=$icon" "-DWAIT_TRIES=$((wait_seconds * 4))" \
  "$here/tallyhold.nsi"
echo "installer $version: $out"
