#!/usr/bin/env bash
# The publisher's side of the update check, for a build made with an update key:
#
#   scripts/make-update-manifest.sh keygen update.key       # prints the public key: give it to
#       # cmake as -DBRONTLE_UPDATE_PUBLIC_KEY=<key> with -DBRONTLE_UPDATE_MANIFEST_URL=<address>
#   scripts/make-update-manifest.sh make --key update.key --installer brontle-reader_2.1.0_amd64.deb \
#       --version 2.1.0.0 --display-version 2.1 --location https://downloads.example/updates/ \
#       --out Manifest2.xml                                 # publish it at the manifest address
#   scripts/make-update-manifest.sh sign --key update.key own-manifest.xml
#
# Keep the private key off the build machines and out of the repository. BUILD (default: build)
# is the build folder; the tool is built there when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
tool="$build/brontle-update-manifest"
if [ ! -x "$tool" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target brontle-update-manifest >/dev/null
fi
exec "$tool" "$@"
