#!/usr/bin/env bash
# Pictures of every reading-pane style for the help: the same sample feed rendered by
# `brontle render` in each style of the build, photographed by headless Chromium in the light
# and the dark variant. Writes data/Docs/style-<name>.png and style-<name>-dark.png (<name> the
# style's name in small letters, blanks as hyphens). Nothing leaves the machine: the sample feed
# is served on 127.0.0.1 and the browser is kept off the network.
#   scripts/style-screenshots.sh [BUILD]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli="$build/brontle"
app="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
out="$root/data/Docs"
chromium=${BRONTLE_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -x "$cli" ] || { echo "style-screenshots: $cli is missing; build first" >&2; exit 1; }
[ -n "$chromium" ] || { echo "style-screenshots: no Chromium to take the pictures" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data" "$work/site" "$work/pages"

# A picture small enough to travel inside the feed (pages may show data: pictures).
picture="data:image/svg+xml;base64,$(base64 -w0 <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="640" height="300" viewBox="0 0 640 300">
<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#4a7fb5"/><stop offset="1" stop-color="#bcd7ec"/></linearGradient></defs>
<rect width="640" height="300" fill="url(#sky)"/>
<circle cx="500" cy="80" r="38" fill="#fff3c4"/>
<path d="M0 230 L120 150 L220 210 L330 120 L460 220 L560 170 L640 210 L640 300 L0 300 Z" fill="#3d5a40"/>
<path d="M0 260 L160 210 L300 250 L420 205 L640 265 L640 300 L0 300 Z" fill="#2b3f2d"/>
</svg>
SVG
)"

cat > "$work/site/feed.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel>
<title>Field Notes</title><link>http://127.0.0.1/</link>
<description>Walks, weather and the odd bird</description>
<item><title>Three days along the ridge</title><link>http://127.0.0.1/ridge</link>
<author>ana@example.org (Ana Lindqvist)</author>
<pubDate>Tue, 02 Jun 2026 08:05:09 GMT</pubDate>
<description><![CDATA[<p>The path leaves the village by the old mill and climbs for an hour before the trees thin
out. From the first cairn the whole valley opens up: the river, the road we came in on, and far
off the grey line of the coast.</p><img src="$picture" alt="The ridge at dawn"/>
<p>We walked slowly, stopping wherever the light was good. <a href="http://127.0.0.1/map">The
map</a> marks two springs; only one still runs.</p>
<blockquote>Nothing hurries up here, least of all the weather.</blockquote>]]></description>
<enclosure url="http://127.0.0.1/ridge-sounds.mp3" length="4718592" type="audio/mpeg"/>
</item>
<item><title>A wren on the woodpile</title><link>http://127.0.0.1/wren</link>
<pubDate>Mon, 01 Jun 2026 18:30:00 GMT</pubDate>
<description><![CDATA[<p>Small, loud and entirely unbothered by us.</p>]]></description></item>
<item><title>Rain, then more rain</title><link>http://127.0.0.1/rain</link>
<pubDate>Sun, 31 May 2026 07:10:00 GMT</pubDate>
<description><![CDATA[<p>A day for maps, tea and mending boots.</p>]]></description></item>
</channel></rss>
XML

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/feed.xml')" \
    2>/dev/null && break
  sleep 0.1
done

export BRONTLE_DATA_DIR="$work/data" BRONTLE_APP_DIR="$app"
"$cli" add-feed "http://127.0.0.1:$port/feed.xml" >/dev/null
"$cli" refresh --all >/dev/null
ids=$("$cli" items --json | python3 -c 'import json, sys; print(" ".join(str(i["id"]) for i in json.load(sys.stdin)))')
[ -n "$ids" ] || { echo "style-screenshots: the sample feed gave no items" >&2; exit 1; }
# The last item read, so that each picture shows how a style tells read from unread.
"$cli" mark "${ids##* }" read >/dev/null

for archive in "$app"/Styles/*.srs; do
  style=$(basename "$archive" .srs)
  name=$(echo "$style" | tr '[:upper:] ' '[:lower:]-')
  "$cli" settings set CurrentStyle "$style" >/dev/null
  # shellcheck disable=SC2086
  page=$("$cli" render $ids --out "$work/pages/$name.html" | tail -n 1)
  for variant in light dark; do
    file="$out/style-$name.png"
    flags=()
    if [ "$variant" = dark ]; then
      file="$out/style-$name-dark.png"
      flags=(--force-dark-mode --blink-settings=preferredColorScheme=0)
    fi
    timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars \
      --user-data-dir="$work/chromium" --no-first-run --disable-background-networking \
      --proxy-server=http://127.0.0.1:9 --host-resolver-rules="MAP * ~NOTFOUND" \
      --window-size=760,640 --virtual-time-budget=2000 "${flags[@]}" \
      --screenshot="$file" "file://$page" >/dev/null 2>&1
    [ -s "$file" ] || { echo "style-screenshots: no picture of $style ($variant)" >&2; exit 1; }
    echo "$file"
  done
done
