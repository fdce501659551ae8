#!/usr/bin/env bash
# `brontle weblog sync` of 200 posts against a real WordPress (the shared peer, started here on a
# free port and stopped again by its own pids): the first run stores the posts it has not seen,
# the second synchronises 200 stored posts one by one (a getPost each). Wall time and peak memory
# of the whole process.
#
#   bash bench/weblog_sync.sh [build]        POSTS=200 by default
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
cli="$build/brontle"
peers="${BRONTLE_PEERS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/peers}"
script="$peers/wordpress/wp-peer.sh"
posts=${POSTS:-200}
[ -x "$cli" ] || { echo "weblog_sync: $cli is missing; build first" >&2; exit 1; }
if [ ! -f "$script" ] || [ "$(id -u)" -ne 0 ]; then
  echo "weblog_sync: skipped (needs the WordPress peer at $script, run as root)"
  exit 0
fi

work=$(mktemp -d /tmp/brontle-bench-wp-XXXXXX)
chmod 755 "$work"
cleanup() { bash "$script" stop "$work/peer" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
if ! bash "$script" start "$port" "$work/peer" >"$work/start.log" 2>&1; then
  echo "weblog_sync: skipped (the WordPress peer did not start; see its log)"
  tail -3 "$work/start.log"
  exit 0
fi
. "$work/peer/peer.env"

call() {
  curl -s -o /dev/null -H 'Content-Type: text/xml' --data-binary @- "$WP_PEER_XMLRPC"
}
for i in $(seq 1 "$posts"); do
  printf '<?xml version="1.0"?><methodCall><methodName>metaWeblog.newPost</methodName><params>
<param><value><string>1</string></value></param><param><value><string>%s</string></value></param>
<param><value><string>%s</string></value></param><param><value><struct>
<member><name>title</name><value><string>Gull %d (M&#246;we)</string></value></member>
<member><name>description</name><value><string>&lt;p&gt;Post %d on the pier, with a few words of text to carry.&lt;/p&gt;</string></value></member>
</struct></value></param><param><value><boolean>1</boolean></value></param></params></methodCall>' \
    "$WP_PEER_USER" "$WP_PEER_PASS" "$i" "$i" | call
done

export BRONTLE_DATA_DIR="$work/data" BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
printf '%s\n' "$WP_PEER_PASS" >"$work/password"
account=$("$cli" weblog add-account --type WordPress --endpoint "$WP_PEER_XMLRPC" \
  --user "$WP_PEER_USER" --password-file "$work/password" 2>/dev/null)

measure() {
  local label=$1
  /usr/bin/time -f '%e %M' -o "$work/time" "$cli" weblog sync "$account" "$posts" >"$work/out"
  read -r seconds kb <"$work/time"
  printf 'weblog sync %-34s %4d posts  %6.2f s  %6d KB peak\n' "$label" "$(wc -l <"$work/out")" \
    "$seconds" "$kb"
}
measure "(first: stores new posts)"
measure "(second: synchronises stored posts)"
