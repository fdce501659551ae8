#!/usr/bin/env bash
# `brontle sync run` for both kinds of account.
#
# Tiny Tiny RSS: against a real Tiny Tiny RSS (the shared peer, started here on a free port and
# stopped again by its own pids): a first sync of FEEDS feeds x ITEMS items into a fresh data
# folder, then an incremental sync after 1% of the server's articles changed state (read and
# starred there). The feeds come from a local HTTP server this script starts; the peer fetches them
# once. Wall time and peak memory of the whole process, medians of RUNS runs, with the machine's
# load printed first.
#
# Google Reader API: against a stand-in that answers the calls of a sync as FreshRSS does (FreshRSS
# itself cannot run here), this script's own, on a free port of 127.0.0.1: the same first sync
# and incremental sync after 1% of the items were marked read and starred there.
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
export BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"

work=$(mktemp -d /tmp/brontle-bench-sync-XXXXXX)
chmod 755 "$work"
feed_server_pid=
standin_pid=
peer_started=
cleanup() {
  set +e # stop everything, whatever one of the steps answers
  for pid in "$feed_server_pid" "$standin_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  [ -z "$peer_started" ] || bash "$script" stop "$work/peer" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
median() { # "seconds kb" lines -> the median seconds and the median peak
  local seconds kb
  seconds=$(printf '%s\n' "$@" | cut -d' ' -f1 | sort -n | sed -n "$(( ($# + 1) / 2 ))p")
  kb=$(printf '%s\n' "$@" | cut -d' ' -f2 | sort -n | sed -n "$(( ($# + 1) / 2 ))p")
  printf '%6.2f s  %7d KB peak' "$seconds" "$kb"
}
measure() { # "seconds kb" into $work/time, the counts into $work/out
  /usr/bin/time -f '%e %M' -o "$work/time" "$cli" sync run >"$work/out"
}
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

ttrss_bench() {
if [ ! -f "$script" ] || [ "$(id -u)" -ne 0 ]; then
  echo "sync_bench: Tiny Tiny RSS skipped (needs the peer at $script, run as root)"
  return 0
fi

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
peer_started=1
if ! bash "$script" start "$port" "$work/peer" >"$work/start.log" 2>&1; then
  echo "sync_bench: Tiny Tiny RSS skipped (the peer did not start; see its log)"
  tail -3 "$work/start.log"
  return 0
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

printf '%s\n' "$TTRSS_PEER_PASS" >"$work/password"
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

printf 'ttrss sync first, %d feeds x %d items     %s (median of %d)\n' "$feeds" "$items" \
  "$(median "${first[@]}")" "$runs"
printf 'ttrss sync incremental, 1%% changed       %s (median of %d)\n' \
  "$(median "${incremental[@]}")" "$runs"
}

greader_bench() {
mkdir -p "$work/greader"
local port
port=$(free_port)
# The stand-in: FEEDS feeds of ITEMS items each, stored at one crawl in microsecond ids; paging
# by continuation (the last non-empty page carries one), "ot" on the storing time, read and
# starred by edit-tag. /bench/change?run=N marks the Nth 1% slice read and starred there.
python3 - "$port" "$feeds" "$items" >"$work/greader/standin.log" 2>&1 <<'PY' &
import json, sys, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
port, feeds, items = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
AUTH = "bench/" + "0" * 40
base_id = int(time.time()) * 1000000
store = []  # [id, feed, item, read, starred]
for f in range(1, feeds + 1):
    for i in range(1, items + 1):
        store.append([base_id + len(store), f, i, False, False])
by_id = {entry[0]: entry for entry in store}
READ, STARRED = "user/-/state/com.google/read", "user/-/state/com.google/starred"
def item_json(e):
    categories = ["user/-/state/com.google/reading-list", "user/-/label/Bench"]
    categories += [READ] if e[3] else []
    categories += [STARRED] if e[4] else []
    return {"id": "tag:google.com,2005:reader/item/%016x" % e[0],
            "crawlTimeMsec": str(e[0] // 1000), "timestampUsec": str(e[0]),
            "published": 1715000000 + e[2] * 60, "title": f"Feed {e[1]} item {e[2]}",
            "canonical": [{"href": f"http://127.0.0.1/f{e[1]}/{e[2]}"}],
            "alternate": [{"href": f"http://127.0.0.1/f{e[1]}/{e[2]}"}],
            "categories": categories,
            "origin": {"streamId": f"feed/{e[1]}", "htmlUrl": "http://127.0.0.1/",
                       "title": f"Feed {e[1]}"},
            "summary": {"content": f"<p>Item {e[2]} of feed {e[1]}, with a few words of text "
                                   "to carry.</p>"}}
def page(q, stream):
    chosen = [e for e in store if stream != STARRED or e[4]]
    if q.get("xt") == [READ]:
        chosen = [e for e in chosen if not e[3]]
    if "ot" in q:
        chosen = [e for e in chosen if e[0] >= int(q["ot"][0]) * 1000000]
    chosen.sort(key=lambda e: -e[0])
    if "c" in q:
        chosen = [e for e in chosen if e[0] < int(q["c"][0])]
    n = int(q.get("n", ["20"])[0])
    chosen = chosen[:n] if n > 0 else chosen
    extra = {"continuation": str(chosen[-1][0])} if chosen else {}
    return chosen, extra
class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self, status, body, kind="application/json"):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def handle_any(self, form):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query)
        q.update(form)
        path = url.path.removeprefix("/api/greader.php")
        if path in ("", "/"):
            return self.answer(200, "OK", "text/html")
        if path == "/bench/change":
            share = max(1, len(store) // 100)
            run = int(q["run"][0])
            for e in sorted(store, key=lambda e: -e[0])[run * share:(run + 1) * share]:
                e[3], e[4] = True, True
            return self.answer(200, "OK", "text/plain")
        if path == "/accounts/ClientLogin":
            if q.get("Passwd") != ["bench-api-password"]:
                return self.answer(401, "Unauthorized!\n", "text/plain")
            return self.answer(200, f"SID={AUTH}\nLSID=null\nAuth={AUTH}\n", "text/plain")
        if self.headers.get("Authorization") != "GoogleLogin auth=" + AUTH:
            return self.answer(401, "Unauthorized!\n", "text/plain")
        call = path.removeprefix("/reader/api/0/")
        if call == "token":
            return self.answer(200, "0" * 40 + "Z" * 17, "text/plain")
        if call == "subscription/list":
            return self.answer(200, {"subscriptions": [
                {"id": f"feed/{f}", "title": f"Feed {f}", "url": f"http://127.0.0.1/f{f}.xml",
                 "categories": [{"id": "user/-/label/Bench", "label": "Bench"}]}
                for f in range(1, feeds + 1)]})
        if call == "tag/list":
            return self.answer(200, {"tags": [{"id": STARRED},
                                              {"id": "user/-/label/Bench", "type": "folder"}]})
        if call.startswith("stream/contents"):
            chosen, extra = page(q, call.removeprefix("stream/contents/"))
            return self.answer(200, {"items": [item_json(e) for e in chosen], **extra})
        if call == "stream/items/ids":
            chosen, extra = page(q, q.get("s", [""])[0])
            return self.answer(200, {"itemRefs": [{"id": str(e[0])} for e in chosen], **extra})
        if call == "stream/items/contents":
            chosen = [by_id[i] for i in (int(t.rsplit("/", 1)[-1], 16) for t in q.get("i", []))
                      if i in by_id]
            return self.answer(200, {"items": [item_json(e) for e in chosen]})
        if call == "edit-tag":
            for text in q.get("i", []):
                e = by_id.get(int(text.rsplit("/", 1)[-1], 16))
                if e:
                    for state, flag in ((READ, 3), (STARRED, 4)):
                        if state in q.get("a", []):
                            e[flag] = True
                        if state in q.get("r", []):
                            e[flag] = False
            return self.answer(200, "OK", "text/plain")
        return self.answer(400, "Bad Request!\n", "text/plain")
    def do_GET(self):
        self.handle_any({})
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.handle_any(urllib.parse.parse_qs(self.rfile.read(length).decode()))
ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
PY
standin_pid=$!
local api="http://127.0.0.1:$port/api/greader.php"
for _ in $(seq 1 100); do
  python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])" \
    "$api" 2>/dev/null && break
  sleep 0.1
done
printf 'bench-api-password\n' >"$work/greader/password"
first=() incremental=()
local run
for run in $(seq 1 "$runs"); do
  export BRONTLE_DATA_DIR="$work/greader/data$run"
  "$cli" sync add --type greader --url "$api" --user bench \
    --password-file "$work/greader/password" --title "Bench server" >/dev/null
  measure
  first+=("$(cat "$work/time")")
  echo "  run $run first:       $(cat "$work/out")  $(cat "$work/time")"
  python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])" \
    "$api/bench/change?run=$run"
  measure
  incremental+=("$(cat "$work/time")")
  echo "  run $run incremental: $(cat "$work/out")  $(cat "$work/time")"
done
printf 'greader sync first, %d feeds x %d items   %s (median of %d)\n' "$feeds" "$items" \
  "$(median "${first[@]}")" "$runs"
printf 'greader sync incremental, 1%% changed     %s (median of %d)\n' \
  "$(median "${incremental[@]}")" "$runs"
}

ttrss_bench
greader_bench
