#!/usr/bin/env bash
# A picture of the reader in its dark appearance, as a user sees it: the window's dark palette
# and the reading pane's own start page drawn in its dark variant by the program itself (View >
# Appearance > Dark, kept in the data folder's registry.ini), over a small sample store. Writes
# <build>/dark-screenshot.png, or the file given second. Runs under xvfb-run, so no display is
# needed; nothing leaves the machine.
#   scripts/dark-screenshot.sh [BUILD [OUT]]        (default: build, <build>/dark-screenshot.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$build/dark-screenshot.png}
reader="$build/brontle-reader"
generator="$build/bench/bench_startup_store"
[ -x "$reader" ] || { echo "dark-screenshot: $reader is missing; build first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "dark-screenshot: xvfb-run is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

if [ -x "$generator" ]; then
  "$generator" --generate "$work/data" --sample
fi

# No home address of our own: the pane shows the program's start page, which the program marks
# with the window's scheme.
cat > "$work/data/brontle.ini" <<INI
[Default]
Width=1100
Height=720
Left=0
Top=0
DisplayTutorial=FALSE
CheckDefault=FALSE
PrompDatabaseOptimisation=FALSE
INI

cat > "$work/data/registry.ini" <<INI
[Appearance]
Choice=2
INI

rm -f "$out"
BRONTLE_DATA_DIR="$work/data" \
XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$reader" --screenshot "$out"
[ -s "$out" ] || { echo "dark-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
