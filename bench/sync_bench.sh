#!/usr/bin/env bash
# `brontle sync run` against a real Tiny Tiny RSS (the shared peer, started here on a free port and
# stopped again by its own pids): a first sync of FEEDS feeds x ITEMS items into a fresh data
# folder, then an incremental sync after 1% of the server's articles changed state (read and
# starred there). The feeds come from a local HTTP server this script starts; the peer fetches them
# once. Wall time and peak memory of the whole process, medians of RUNS runs, with the machine's
# load printed first.
#
#   bash bench/sync_bench.sh [build]        FEEDS=100 ITEMS=50 RUNS=3 by default
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
cli="$build/brontle"
peers="${BRONTLE_PEERS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/peers}"
script="$peers/ttrss/ttrss-peer.sh"
feeds=${FEEDS:-100}
items=${ITEMS:-50}
runs=${RUNS:-3}
[ -x "$cli" ] || { echo "sync_bench: $cli is missing; build first" >&2; exit 1; }
if [ ! -f "$script" ] || [ "$(id -u)" -ne 0 ]; then
  echo "sync_bench: skipped (needs the Tiny Tiny RSS peer at $script, run as root)"
  exit 0
fi

work=$(mktemp -d /tmp/brontle-bench-ttrss-XXXXXX)
chmod 755 "$work"
feed_server_pid=
cleanup() {
  set +e # stop everything, whatever one of the steps answers
  if [ -n "$feed_server_pid" ]; then
    kill "$feed_server_pid" 2>/dev/null
    wait "$feed_server_pid" 2>/dev/null
  fi
  bash "$script" stop "$work/peer" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# The feeds, served from 127.0.0.1 for the peer to fetch.
mkdir -p "$work/feeds"
python3 - "$work/feeds" "$feeds" "$items" <<'PY'
import sys, email.utils
folder, feeds, items = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(1, feeds + 1):
    entries = "".join(
        f"<item><title>Feed {f} item {i}</title><link>http://127.0.0.1/f{f}/{i}</link>"
        f"<guid>f{f}-{i}</guid><pubDate>{email.utils.formatdate(1715000000 + i * 60, usegmt=True)}"
        f"</pubDate><description>&lt;p&gt;Item {i} of feed {f}, with a few words of text to "
        f"carry.&lt;/p&gt;</description></item>" for i in range(1, items + 1))
    with open(f"{folder}/f{f}.xml", "w") as out:
        out.write(f'<?xml version="1.0"?><rss version="2.0"><channel><title>Feed {f}</title>'
                  f"<link>http://127.0.0.1/f{f}</link><description>d</description>{entries}"
                  "</channel></rss>")
PY
feed_port=$(free_port)
python3 -m http.server "$feed_port" --bind 127.0.0.1 --directory "$work/feeds" >/dev/null 2>&1 &
feed_server_pid=$!

port=$(free_port)
if ! bash "$script" start "$port" "$work/peer" >"$work/start.log" 2>&1; then
  echo "sync_bench: skipped (the Tiny Tiny RSS peer did not start; see its log)"
  tail -3 "$work/start.log"
  exit 0
fi
. "$work/peer/peer.env"

# Calls of the server's API: `api subscribe` subscribes every feed, `api change N` marks the Nth
# slice of 1% of the articles read and starred.
api() {
  python3 - "$TTRSS_PEER_API" "$TTRSS_PEER_USER" "$TTRSS_PEER_PASS" "$feed_port" "$feeds" \
    "$items" "$@" <<'PY'
import json, sys, urllib.request
api, user, password, feed_port, feeds, items, what = sys.argv[1:8]
feeds, items = int(feeds), int(items)
def call(**request):
    post = urllib.request.Request(api, json.dumps(request).encode(),
                                  {"Content-Type": "application/json", "User-Agent": "sync-bench"})
    with urllib.request.urlopen(post, timeout=60) as answer:
        reply = json.load(answer)
    if reply.get("status") != 0:
        sys.exit(f"sync_bench: {request['op']} failed: {reply}")
    return reply["content"]
sid = call(op="login", user=user, password=password)["session_id"]
if what == "subscribe":
    for f in range(1, feeds + 1):
        call(op="subscribeToFeed", sid=sid, feed_url=f"http://127.0.0.1:{feed_port}/f{f}.xml")
else:
    share = max(1, feeds * items // 100)
    ids = [h["id"] for h in call(op="getHeadlines", sid=sid, feed_id=-4, limit=share,
                                 skip=int(sys.argv[8]) * share, view_mode="all_articles")]
    joined = ",".join(map(str, ids))
    call(op="updateArticle", sid=sid, article_ids=joined, mode=0, field=2)
    call(op="updateArticle", sid=sid, article_ids=joined, mode=1, field=0)
PY
}
api subscribe
bash "$script" update "$work/peer" >"$work/update.log" 2>&1
fetched=$(grep -c ' ok ' "$work/update.log" || true)
if [ "$fetched" -ne "$feeds" ]; then
  echo "sync_bench: the server fetched $fetched of $feeds feeds" >&2
  tail -3 "$work/update.log" >&2
  exit 1
fi

export BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
printf '%s\n' "$TTRSS_PEER_PASS" >"$work/password"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

measure() { # "seconds kb" into $work/time, the counts into $work/out
  /usr/bin/time -f '%e %M' -o "$work/time" "$cli" sync run >"$work/out"
}
first=() incremental=()
for run in $(seq 1 "$runs"); do
  export BRONTLE_DATA_DIR="$work/data$run"
  "$cli" sync add --url "$TTRSS_PEER_URL" --user "$TTRSS_PEER_USER" \
    --password-file "$work/password" --title "Bench server" >/dev/null
  measure
  first+=("$(cat "$work/time")")
  echo "  run $run first:       $(cat "$work/out")  $(cat "$work/time")"
  api change "$run"
  measure
  incremental+=("$(cat "$work/time")")
  echo "  run $run incremental: $(cat "$work/out")  $(cat "$work/time")"
done

median() { # "seconds kb" lines -> the median seconds and the median peak
  local seconds kb
  seconds=$(printf '%s\n' "$@" | cut -d' ' -f1 | sort -n | sed -n "$(( ($# + 1) / 2 ))p")
  kb=$(printf '%s\n' "$@" | cut -d' ' -f2 | sort -n | sed -n "$(( ($# + 1) / 2 ))p")
  printf '%6.2f s  %7d KB peak' "$seconds" "$kb"
}
printf 'ttrss sync first, %d feeds x %d items     %s (median of %d)\n' "$feeds" "$items" \
  "$(median "${first[@]}")" "$runs"
printf 'ttrss sync incremental, 1%% changed       %s (median of %d)\n' \
  "$(median "${incremental[@]}")" "$runs"
