#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR, prefix /usr, no root needed) and checks what
# a package would hold: the file list, the desktop entry and the AppStream metadata by their
# validators, the manual pages, and the installed programs working from their installed place
# against a data folder of the test's own (a feed served on 127.0.0.1, refreshed and rendered
# with the installed style).
# usage: installed-tree-test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
usr="$root/usr"

# --- What is installed, and nothing outside the prefix --------------------------------------
expected=(
  bin/brontle
  share/brontle-reader/cms.ini
  share/brontle-reader/Database/default.opml
  share/brontle-reader/Styles/Classic.srs
  share/applications/brontle-reader.desktop
  share/metainfo/brontle-reader.metainfo.xml
  share/icons/hicolor/scalable/apps/brontle-reader.svg
  share/bash-completion/completions/brontle
  share/man/man1/brontle.1.gz
  share/doc/brontle-reader/copyright
  share/doc/brontle-reader/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/brontle-reader.png")
done
gui=false
if [ -x "$build/brontle-reader" ]; then
  gui=true
  expected+=(bin/brontle-reader share/man/man1/brontle-reader.1.gz
    share/brontle-reader/Docs/BrontleReader.qch)
fi
for file in "${expected[@]}"; do
  [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
# The one exception: the browsers' system-wide registration, which Chromium and Chrome read
# from /etc only, as links to the host's files under the prefix.
outside=$(find "$root" -mindepth 1 ! -path "$root/usr" ! -path "$root/usr/*" ! -type d |
  sed "s|^$root||" | grep -v -x -e /etc/chromium/native-messaging-hosts/org.brontle.reader.json \
    -e /etc/opt/chrome/native-messaging-hosts/org.brontle.reader.json || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
if [ -x "$build/brontle-browser-host" ]; then
  for link in /etc/chromium/native-messaging-hosts/org.brontle.reader.json \
    /etc/opt/chrome/native-messaging-hosts/org.brontle.reader.json; do
    target=$(readlink "$root$link") || fail "not a link: $link"
    grep -q '"path": "/usr/bin/brontle-browser-host"' "$root$target" ||
      fail "$link does not name /usr/bin/brontle-browser-host"
  done
  grep -q '"path": "/usr/bin/brontle-browser-host"' \
    "$usr/lib/mozilla/native-messaging-hosts/org.brontle.reader.json" ||
    fail "no Firefox registration naming /usr/bin/brontle-browser-host"
  [ -f "$usr/share/man/man1/brontle-browser-host.1.gz" ] || fail "no manual page of the host"
fi
# Nothing installed may point back into the build or source tree.
if grep -rIl -e "$build" "$usr/share" >"$work/leaks"; then
  fail "installed files name the build folder: $(cat "$work/leaks")"
fi
file=$(command -v file || true)
if [ -n "$file" ]; then
  for size in 16 256; do
    "$file" "$usr/share/icons/hicolor/${size}x${size}/apps/brontle-reader.png" |
      grep -q "$size x $size" || fail "the ${size} pixel icon has another size"
  done
fi

# --- Desktop entry and metadata ----------------------------------------------------------------
desktop="$usr/share/applications/brontle-reader.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=/usr/bin/brontle-reader /s %u' "$desktop" || fail "Exec line: $(grep Exec= "$desktop")"
for type in x-scheme-handler/feed application/rss+xml application/atom+xml text/x-opml+xml; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not claim $type"
done
grep -qx 'Icon=brontle-reader' "$desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$usr/share/metainfo/brontle-reader.metainfo.xml" ||
  fail "appstreamcli rejects the metadata"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/brontle-reader.metainfo.xml" ||
  fail "the metadata does not name release $version"

# --- The installed programs, from their installed place ------------------------------------
# A user's environment: no folder overrides, every XDG folder inside the test's folder.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
run() {
  env -u BRONTLE_APP_DIR -u BRONTLE_DATA_DIR -u BRONTLE_REPAIR HOME="$work/home" \
    XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/runtime" "$@"
}
brontle="$usr/bin/brontle"
tree=$(run "$brontle" tree) || fail "brontle tree failed"
grep -q ' Feeds' <<<"$tree" || fail "brontle tree printed no Feeds folder: $tree"
[ -f "$work/home/data/brontle-reader/brontle.db" ] || fail "no database in \$XDG_DATA_HOME/brontle-reader"

# The manual page lists every command the program has.
commands=$(run "$brontle" help | sed -n '/^commands:/,$p' | sed '1d' | awk '{print $1}' | sort -u)
page=$(zcat "$usr/share/man/man1/brontle.1.gz" | sed 's/\\-/-/g')
for command in $commands; do
  grep -q "^\.B $command\b" <<<"$page" || fail "the manual page lacks the command $command"
done

# A feed on 127.0.0.1, refreshed and rendered with the style of the installed application folder.
mkdir -p "$work/site"
cat >"$work/site/feed.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel>
  <title>Installed Check</title><link>http://127.0.0.1/</link><description>d</description>
  <item><title>Hello from the test</title><link>http://127.0.0.1/1</link>
    <description>First item</description></item>
</channel></rss>
XML
python3 - "$work/site" "$work/port" <<'PY' &
import functools, http.server, os, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
with open(sys.argv[2] + ".tmp", "w") as port:
    port.write(str(server.server_port))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the local HTTP server did not start"
feed_id=$(run "$brontle" add-feed "http://127.0.0.1:$(cat "$work/port")/feed.xml") || fail "add-feed failed"
run "$brontle" refresh "$feed_id" >"$work/refresh.out" || fail "refresh failed: $(cat "$work/refresh.out")"
item_id=$(run "$brontle" items --feed "$feed_id" | awk -F'\t' '$5 == "Hello from the test" {print $1}')
[ -n "$item_id" ] || fail "the refreshed item is not listed"
run "$brontle" render "$item_id" --out "$work/page.html" >/dev/null || fail "render failed"
# Pages are written in UTF-16, as the reading pane reads them.
iconv -f UTF-16 -t UTF-8 "$work/page.html" | grep -q "Hello from the test" ||
  fail "the rendered page lacks the item"
grep -q 'classic.css' <(iconv -f UTF-16 -t UTF-8 "$work/page.html") ||
  fail "the rendered page does not use the installed Classic style"
# The page was made from the installed style: without the installed application folder the same
# command cannot find a style.
mv "$usr/share/brontle-reader" "$usr/share/brontle-reader.away"
if run "$brontle" render "$item_id" --out "$work/page2.html" >/dev/null 2>&1; then
  fail "brontle rendered without its installed application folder: it did not use it"
fi
mv "$usr/share/brontle-reader.away" "$usr/share/brontle-reader"

if $gui; then
  reader="$usr/bin/brontle-reader"
  run "$reader" --version | grep -qx "brontle-reader $version" || fail "brontle-reader --version"
  usage=$(run "$reader" --help) || fail "brontle-reader --help failed"
  reader_page=$(zcat "$usr/share/man/man1/brontle-reader.1.gz" | sed 's/\\-/-/g')
  for switch in /subscribe /weblogthis --quit-after-start; do
    grep -q -- "$switch" <<<"$usage" || fail "brontle-reader --help lacks $switch"
    grep -q -- "$switch" <<<"$reader_page" || fail "the reader's manual page lacks $switch"
  done
fi
echo "installed tree OK: ${#expected[@]} files checked"
