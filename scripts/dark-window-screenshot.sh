#!/usr/bin/env bash
# Renders the main window in its dark appearance (View > Appearance > Dark, kept in the data
# folder's registry.ini) over a small sample store into <build>/dark-window-screenshot.png (for
# the help and for review). Runs under xvfb-run, so no display is needed.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
reader="$build/brontle-reader"
generator="$build/bench/bench_startup_store"
[ -x "$reader" ] || { echo "dark-window-screenshot: $reader is missing; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

if [ -x "$generator" ]; then
  "$generator" --generate "$work/data" --sample
fi

# A local start page, so the reading pane shows something without a network.
cat > "$work/start.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Brontle Reader</title>
<style>
  body { font-family: sans-serif; margin: 2em 2.5em; color: #ddd; background: #1e1e20; }
  h1 { font-weight: normal; color: #c25a0a; margin-bottom: .2em; }
  p { max-width: 36em; line-height: 1.45; }
  .hint { color: #999; }
</style></head>
<body>
  <h1>Brontle Reader</h1>
  <p>Your feeds are on the left. Choose a feed or a folder to list its items here, or press
     <b>F5</b> to refresh the selected feed and <b>Shift+F5</b> to refresh them all.</p>
  <p class="hint">Subscribe from your browser, or with File &rarr; New &rarr; Feed.</p>
</body></html>
HTML

cat > "$work/data/brontle.ini" <<INI
[Default]
HomeAddress=file://$work/start.html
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

out="$build/dark-window-screenshot.png"
rm -f "$out"
BRONTLE_DATA_DIR="$work/data" \
XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$reader" --screenshot "$out"
[ -s "$out" ] || { echo "dark-window-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
