#!/usr/bin/env bash
# What the user's rules cost a refresh: a cold `brontle refresh --all` of N feeds x M items from a
# private nginx on 127.0.0.1, once into a store without rules and once into a store with 50 rules
# of mixed kinds (title and description texts, regular expressions, authors, hosts, enclosure
# types, ages, scoped and unscoped, every action), alternating, REPS times each. Prints both with
# their medians and the difference; the rules should cost no more than 10% of the pass. Each run
# also notes the load average and how much processor time other processes took meanwhile: on a
# busy machine the figures of a single run say little, the medians of runs taken in turn more.
#
#   bench/rules_refresh.sh [N=500] [M=30]
#
# Environment (defaults): BRONTLE (../build/brontle, else PATH) PORT=8094 REPS=3 THREADS=10
#   SEED=1 WORK=/tmp/feedbench RUN_TIMEOUT=540
#   BRONTLE_BEFORE: another build (an earlier one, say), run with the same rules in turn with the
#   two others and shown beside them.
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
BRONTLE_BEFORE=${BRONTLE_BEFORE:+$(realpath "$BRONTLE_BEFORE")}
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
# The build before, run on the same store as the build under test.
before_cmd=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$run/home" BRONTLE_APP_DIR="$app_dir"
            "${BRONTLE_BEFORE:-}" --data "$data")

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

fresh() {   # fresh with|without|before: an empty store subscribed to every feed (not timed)
    rm -rf "$data" "$run/home"; mkdir -p "$data" "$run/home"
    br settings set PacingMilliseconds 0 >/dev/null
    br settings set MaxConnection "$THREADS" >/dev/null
    br settings set RefreshComments FALSE >/dev/null
    br settings set ProxyOption 1 >/dev/null
    br import-opml "$corpus/feeds.opml" >/dev/null
    if [ "$1" != without ]; then
        local feeds
        feeds=$(sqlite3 "$data/brontle.db" 'SELECT Id FROM Feed WHERE Type = 4')
        write_rules "$run/rules.json" "$feeds"
        br rules import "$run/rules.json" >/dev/null
        [ "$(br rules list | wc -l)" = 50 ] || { echo "the rules were not imported" >&2; exit 1; }
    fi
}

kinds=(without with)
[ -n "$BRONTLE_BEFORE" ] && kinds+=(before)
results=$run/results.tsv
printf 'rep\trules\twall_s\tcpu_s\titems\tchanged\tload\tothers_cpu_s\n' > "$results"
ticks_per_s=$(getconf CLK_TCK)
for rep in $(seq 1 "$REPS"); do
    for kind in "${kinds[@]}"; do
        fresh "$kind"
        if [ "$kind" = before ]; then cmd=("${before_cmd[@]}"); else cmd=("${brcmd[@]}"); fi
        tv=$run/time-$rep-$kind.txt
        sync
        load=$(cut -d' ' -f1 /proc/loadavg)
        busy_before=$(sys_busy_ticks)
        /usr/bin/time -v -o "$tv" timeout -k 10 "$RUN_TIMEOUT" "${cmd[@]}" refresh --all \
            < /dev/null > "$run/out-$rep-$kind.txt" 2>&1
        busy_after=$(sys_busy_ticks)
        read -r wall user sys _ rc < <(timev_fields "$tv")
        [ "$rc" = 0 ] || { echo "refresh failed ($kind): see $run/out-$rep-$kind.txt" >&2; exit 1; }
        items=$(sqlite3 "$data/brontle.db" 'SELECT COUNT(*) FROM FeedItem')
        changed=$(sqlite3 "$data/brontle.db" 'SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 2
            OR FlagStatus > 0 OR FeedId = (SELECT Id FROM Feed WHERE Type = 3)')
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
        others=$(awk -v b="$busy_before" -v a="$busy_after" -v t="$ticks_per_s" -v c="$cpu" \
            'BEGIN {o = (a - b) / t - c; printf "%.2f", o < 0 ? 0 : o}')
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rep" "$kind" "$wall" "$cpu" "$items" \
            "$changed" "$load" "$others" >> "$results"
        printf 'rep %s %-7s rules: wall %6ss cpu %6ss items %s judged-and-changed %s load %s others %ss\n' \
            "$rep" "$kind" "$wall" "$cpu" "$items" "$changed" "$load" "$others"
    done
done

"$SYS_PY" - "$results" "$N" "$M" "$(machine_notes)" <<'PY'
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
n, m, notes = sys.argv[2:5]
kinds = [k for k in ("without", "with", "before") if any(r["rules"] == k for r in rows)]
med = lambda kind, key: statistics.median(float(r[key]) for r in rows if r["rules"] == kind)
runs = sum(1 for r in rows if r["rules"] == "without")
print(f"\ncold refresh of {n} feeds x {m} items, medians of {runs} runs ({notes})")
loads = [float(r["load"]) for r in rows]
others = [float(r["others_cpu_s"]) for r in rows]
print(f"  machine: load average {min(loads):.2f} to {max(loads):.2f} (median {statistics.median(loads):.2f}), "
      f"other processes' cpu per run {statistics.median(others):.2f}s (median)")
names = {"without": "without rules", "with": "with 50 rules", "before": "50 rules, build before"}
for key in ("wall_s", "cpu_s"):
    a = med("without", key)
    cells = "   ".join(f"{names[k]} {med(k, key):7.2f}" for k in kinds)
    print(f"  {key:7} {cells}")
for kind in kinds[1:]:
    wall = 100 * (med(kind, "wall_s") / med("without", "wall_s") - 1)
    cpu = 100 * (med(kind, "cpu_s") / med("without", "cpu_s") - 1)
    # Each run against the run without rules just before it: the two saw much the same machine.
    pairs = {key: [100 * (float(r[key]) / float(w[key]) - 1)
                   for r in rows if r["rules"] == kind
                   for w in rows if w["rules"] == "without" and w["rep"] == r["rep"]]
             for key in ("wall_s", "cpu_s")}
    spread = lambda p: f"{statistics.median(p):+.1f}% ({min(p):+.1f}% to {max(p):+.1f}%)"
    label = "rules overhead" if kind == "with" else "rules overhead, build before"
    print(f"{label}: wall {wall:+.1f}%  cpu {cpu:+.1f}%  (at most +10% wanted); run by run: "
          f"wall {spread(pairs['wall_s'])}, cpu {spread(pairs['cpu_s'])}")
PY
