#!/usr/bin/env bash
# Makes a signed release the update service can offer: builds the desktop host
# with the given version (or takes a program already built), signs it with
# minisign once per Linux platform key, the trusted comment naming the version
# and the key (host/update/release_comment_format.txt, which the program
# checks), and writes the update manifest beside it. Given a Windows program,
# it also builds its NSIS installer and signs that once per Windows key.
# Serve the folder with the reference service's --releases.
#
#   scripts/release.sh --version 0.6.1 --secret-key KEY --public-key KEY.pub \
#     --url-base https://tallyhold.brask.app/api/updates/files --out releases \
#     [--notes TEXT] [--binary FILE | --build-dir DIR] [--windows-binary EXE] \
#     [-- extra cmake arguments]
#
# The public key is compiled into the build (TALLYHOLD_UPDATE_PUBLIC_KEY) and
# checks the signature once made. --binary packages a program built elsewhere
# (it must carry the same public key); the test builds' update test uses it.
# --windows-binary is the Windows program (brask-tallyhold.exe, built with the
# same version and public key) the installer carries.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

version="" secret_key="" public_key="" url_base="" out="" notes="" binary="" build_dir=""
windows_binary=""
cmake_args=()
while (($#)); do
  case "$1" in
    --version) version=${2:?}; shift 2 ;;
    --secret-key) secret_key=${2:?}; shift 2 ;;
    --public-key) public_key=${2:?}; shift 2 ;;
    --url-base) url_base=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    --binary) binary=${2:?}; shift 2 ;;
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --windows-binary) windows_binary=${2:?}; shift 2 ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "unknown argument: $1" >&2; usage ;;
  esac
done
[ -n "$version" ] && [ -n "$secret_key" ] && [ -n "$public_key" ] && [ -n "$url_base" ] \
  && [ -n "$out" ] || usage

semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$'
if ! [[ $version =~ $semver ]]; then
  echo "not a semantic version: $version" >&2
  exit 1
fi
if [[ $url_base != https://* ]]; then
  echo "the download address must be HTTPS: $url_base" >&2
  exit 1
fi
for file in "$secret_key" "$public_key"; do
  [ -r "$file" ] || { echo "cannot read $file" >&2; exit 1; }
done
for tool in minisign jq base64; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ -z "$binary" ]; then
  build_dir=${build_dir:-$ROOT/build-release-$version}
  cmake -S "$ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTALLYHOLD_VERSION="$version" \
    -DTALLYHOLD_UPDATE_PUBLIC_KEY="$(base64 -w0 "$public_key")" \
    -DTALLYHOLD_BUILD_SERVICE=OFF -DBUILD_TESTING=OFF "${cmake_args[@]}" >/dev/null
  cmake --build "$build_dir" -j "${JOBS:-2}" --target brask-tallyhold
  binary=$build_dir/host/brask-tallyhold
fi
[ -x "$binary" ] || { echo "no program at $binary" >&2; exit 1; }
if [ -n "$windows_binary" ] && [ ! -f "$windows_binary" ]; then
  echo "no Windows program at $windows_binary" >&2
  exit 1
fi

mkdir -p "$out"
name=brask-tallyhold-$version-linux-x86_64
scratch=$(mktemp -d "$out/.release-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The trusted comment for a platform key, from the one format the program
# checks it against.
IFS= read -r comment_format <"$ROOT/host/update/release_comment_format.txt"
trusted_comment() {
  local comment=${comment_format//'{version}'/$version}
  printf '%s' "${comment//'{platform}'/$1}"
}

# Signs FILE once per platform key and adds each key's manifest entry (the
# file's address and its signature) to the platforms object.
platforms='{}'
sign_for() {
  local file=$1 key
  shift
  for key in "$@"; do
    minisign -S -s "$secret_key" -m "$file" -x "$file.$key.minisig" \
      -t "$(trusted_comment "$key")" >/dev/null
    minisign -V -q -p "$public_key" -m "$file" -x "$file.$key.minisig"
    platforms=$(jq -c --arg key "$key" --arg url "${url_base%/}/$(basename "$file")" \
      --arg signature "$(base64 -w0 "$file.$key.minisig")" \
      '.[$key] = {url: $url, signature: $signature}' <<<"$platforms")
  done
}

install -m 755 "$binary" "$scratch/$name"
sign_for "$scratch/$name" linux-x86_64-bin linux-x86_64
files=("$scratch/$name" "$scratch/$name".*.minisig)

if [ -n "$windows_binary" ]; then
  setup=brask-tallyhold-$version-windows-x86_64-setup.exe
  bash "$ROOT/packaging/windows/build-installer.sh" "$scratch/windows" "$version" \
    "$windows_binary" "$scratch/$setup" >/dev/null
  sign_for "$scratch/$setup" windows-x86_64-nsis windows-x86_64
  files+=("$scratch/$setup" "$scratch/$setup".*.minisig)
fi

jq -n --arg version "$version" --arg notes "$notes" \
  --arg pub_date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" --argjson platforms "$platforms" \
  '{version: $version, notes: $notes, pub_date: $pub_date, platforms: $platforms}' \
  >"$scratch/brask-tallyhold-$version.json"

# The programs and their signatures first, the manifest last: the service
# never offers a release whose file is not there yet.
mv -f "${files[@]}" "$out/"
mv -f "$scratch/brask-tallyhold-$version.json" "$out/"
echo "release $version: $out/brask-tallyhold-$version.json"
