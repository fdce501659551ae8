#!/usr/bin/env bash
# A picture of the reader in its dark appearance, as a user sees it (View > Appearance > Dark,
# kept in the data folder's registry.ini): the window's dark palette and, in the reading pane, a
# saved feed file drawn by the program in the dark variant of the current style, with the feed's
# own dark-on-dark and dark-on-white colours giving way. Writes <build>/dark-screenshot.png, or
# the file given second. Runs under xvfb-run, so no display is needed; nothing leaves the
# machine.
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

# A feed written for a light page, opened as a file: the reader shows its items in the pane
# (and subscribes to nothing, as the feed names no address of its own).
cat > "$work/field-notes.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel>
<title>Field Notes</title>
<description>Walks, weather and the odd bird</description>
<item><title>Three days along the ridge</title>
<pubDate>Tue, 02 Jun 2026 08:05:09 GMT</pubDate>
<description><![CDATA[<p>The path leaves the village by the old mill and climbs for an hour
before the trees thin out.</p>
<table bgcolor="#000000"><tr><td><font color="#111111">This box was black on black on the
feed's own site.</font></td></tr></table>
<p><font color="#222222">And this line was dark grey</font>; <a href="http://127.0.0.1/map"><font
color="#000000">the map</font></a> marks two springs.</p>]]></description>
</item>
</channel></rss>
XML

# No home address of our own: before the feed file, the pane shows the program's start page.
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
  xvfb-run -a -s "-screen 0 1280x800x24" "$reader" --screenshot "$out" "$work/field-notes.xml"
[ -s "$out" ] || { echo "dark-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
