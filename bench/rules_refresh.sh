#!/usr/bin/env bash
# What the user's rules cost a refresh: a cold `brontle refresh --all` of N feeds x M items from a
# private nginx on 127.0.0.1, once into a store without rules and once into a store with 50 rules
# of mixed kinds (title and description texts, regular expressions, authors, hosts, enclosure
# types, ages, scoped and unscoped, every action), alternating, REPS times each. Prints both with
# their medians and the difference; the rules should cost no more than 10% of the pass.
#
#   bench/rules_refresh.sh [N=500] [M=30]
#
# Environment (defaults): BRONTLE (../build/brontle, else PATH) PORT=8094 REPS=3 THREADS=10
#   SEED=1 WORK=/tmp/feedbench RUN_TIMEOUT=540
# Only 127.0.0.1 is contacted. Our nginx instance is stopped on exit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
shared=${SHARED_BENCH:-$here/../../shared/bench}
. "$shared/lib.sh"

N=${1:-${N:-500}}
M=${2:-${M:-30}}
PORT=${PORT:-8094}
REPS=${REPS:-3}
THREADS=${THREADS:-10}
SEED=${SEED:-1}
WORK=${WORK:-/tmp/feedbench}
RUN_TIMEOUT=${RUN_TIMEOUT:-540}

if [ -z "${BRONTLE:-}" ]; then
    if [ -x "$here/../build/brontle" ]; then BRONTLE=$here/../build/brontle
    else BRONTLE=$(command -v brontle || true); fi
fi
[ -n "$BRONTLE" ] && [ -x "$BRONTLE" ] || { echo "brontle not found: set BRONTLE=/path/to/brontle" >&2; exit 1; }
BRONTLE=$(realpath "$BRONTLE")
apt_need /usr/bin/time time
apt_need sqlite3 sqlite3

corpus=$WORK/rules-corpus-n$N-m$M
run=$WORK/rules-refresh-n$N-m$M
mkdir -p "$run"
"$SYS_PY" "$BENCH_DIR/gen-feeds.py" "$corpus" --feeds "$N" --items "$M" --seed "$SEED" \
    --port "$PORT" -q
"$BENCH_DIR/serve.sh" start "$PORT" "$corpus" >/dev/null
trap '"$BENCH_DIR/serve.sh" stop "$PORT" >/dev/null 2>&1 || true' EXIT

data=$run/data
app_dir=${BRONTLE_APP_DIR:-$(dirname "$BRONTLE")/share/brontle-reader}
brcmd=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$run/home" BRONTLE_APP_DIR="$app_dir"
       "$BRONTLE" --data "$data")
br() { "${brcmd[@]}" "$@"; }

# 50 rules: ten groups of five kinds, each group with its own words, half of them limited to the
# "Feeds" folder (which holds every feed, so they are judged like the others, through the tree).
write_rules() {   # write_rules FILE FEEDS_FOLDER_ID
    "$SYS_PY" - "$1" "$2" <<'PY'
import json, sys
path, feeds = sys.argv[1], int(sys.argv[2])
words = ["sponsored", "giveaway", "webinar", "podcast", "kernel", "election", "recipe",
         "review", "release", "weather"]
actions = [["markRead"], ["flag"], ["delete"], ["alert"], ["markRead", "stop"]]
rules = []
for i, word in enumerate(words):
    scope = [feeds] if i % 2 else []
    kinds = [
        [{"field": "title", "op": "contains", "value": word}],
        [{"field": "description", "op": "contains", "value": word + " offer"}],
        [{"field": "title", "op": "matches", "value": r"^\W*(%s|%s)s?\b" % (word, word[::-1])}],
        [{"field": "author", "op": "equals", "value": word + " desk"},
         {"field": "host", "op": "equals", "value": word + ".example"}],
        [{"field": "enclosureType", "op": "startsWith", "value": "video/"},
         {"field": "ageDays", "op": "greaterThan", "value": str(3650 + i)}],
    ]
    for k, conditions in enumerate(kinds):
        rules.append({"name": "%s %d" % (word, k), "match": "any" if k == 3 else "all",
                      "scope": scope, "conditions": conditions,
                      "actions": [{"do": a} for a in actions[(i + k) % len(actions)]]})
json.dump(rules, open(path, "w"), indent=1)
PY
}

fresh() {   # fresh with|without: an empty store subscribed to every feed (not timed)
    rm -rf "$data" "$run/home"; mkdir -p "$data" "$run/home"
    br settings set PacingMilliseconds 0 >/dev/null
    br settings set MaxConnection "$THREADS" >/dev/null
    br settings set RefreshComments FALSE >/dev/null
    br settings set ProxyOption 1 >/dev/null
    br import-opml "$corpus/feeds.opml" >/dev/null
    if [ "$1" = with ]; then
        local feeds
        feeds=$(sqlite3 "$data/brontle.db" 'SELECT Id FROM Feed WHERE Type = 4')
        write_rules "$run/rules.json" "$feeds"
        br rules import "$run/rules.json" >/dev/null
        [ "$(br rules list | wc -l)" = 50 ] || { echo "the rules were not imported" >&2; exit 1; }
    fi
}

results=$run/results.tsv
printf 'rep\trules\twall_s\tcpu_s\titems\tchanged\n' > "$results"
for rep in $(seq 1 "$REPS"); do
    for kind in without with; do
        fresh "$kind"
        tv=$run/time-$rep-$kind.txt
        sync
        /usr/bin/time -v -o "$tv" timeout -k 10 "$RUN_TIMEOUT" "${brcmd[@]}" refresh --all \
            < /dev/null > "$run/out-$rep-$kind.txt" 2>&1
        read -r wall user sys _ rc < <(timev_fields "$tv")
        [ "$rc" = 0 ] || { echo "refresh failed ($kind): see $run/out-$rep-$kind.txt" >&2; exit 1; }
        items=$(sqlite3 "$data/brontle.db" 'SELECT COUNT(*) FROM FeedItem')
        changed=$(sqlite3 "$data/brontle.db" 'SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 2
            OR FlagStatus > 0 OR FeedId = (SELECT Id FROM Feed WHERE Type = 3)')
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$rep" "$kind" "$wall" "$cpu" "$items" "$changed" >> "$results"
        printf 'rep %s %-7s rules: wall %6ss cpu %6ss items %s judged-and-changed %s\n' \
            "$rep" "$kind" "$wall" "$cpu" "$items" "$changed"
    done
done

"$SYS_PY" - "$results" "$N" "$M" "$(machine_notes)" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
n, m, notes = sys.argv[2:5]
med = lambda kind, key: statistics.median(float(r[key]) for r in rows if r["rules"] == kind)
print(f"\ncold refresh of {n} feeds x {m} items, medians of {len(rows) // 2} runs ({notes})")
for key in ("wall_s", "cpu_s"):
    a, b = med("without", key), med("with", key)
    print(f"  {key:7} without rules {a:7.2f}   with 50 rules {b:7.2f}   difference {100 * (b - a) / a:+.1f}%")
PY
