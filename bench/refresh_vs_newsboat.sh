#!/usr/bin/env bash
# Whole-process refresh of N feeds x M items from a private nginx on 127.0.0.1: `brontle refresh
# --all` side by side with newsboat (`-x reload`), in one run, on the same corpus and server.
# brontle runs twice per pass: tuned for the comparison, and as a user's store has it.
#
#   bench/refresh_vs_newsboat.sh [N=500] [M=30]
#
# Environment (defaults): BRONTLE (the brontle program; else ../build/brontle, else PATH)
#   PORT=8093 REPS=3 THREADS=10 SEED=1 WORK=/tmp/feedbench RUN_TIMEOUT=540
#   BENCH_RESULTS (/tmp/feedbench/results)
#
# Passes, each timed with /usr/bin/time -v (wall, CPU, peak RSS) as a whole process:
#   cold      every feed downloaded into an empty store            (server: N x 200)
#   search1   brontle only: `brontle search the` right after cold, which first indexes the
#             items the refresh stored (a refresh leaves them for the search index to take later)
#   cond304   the next refresh, conditional GET                    (server: N x 304)
#   update10  after 10% of the feeds got 5 new items               (server: N/10 x 200, rest 304)
# brontle runs with PacingMilliseconds 0, MaxConnection THREADS, comment feeds off (the corpus's
# comment addresses are not on this machine; newsboat does not fetch them either) and no proxy.
# "brontle-default" is the same `brontle refresh --all` (no --pace) over a store with the default
# settings (the window's pace of 50 ms per item, the default MaxConnection), changed only where
# the bench needs it: no proxy and comment feeds off.
# newsboat runs as in the shared peer script: reload-threads THREADS; it needs a second full
# reload before it sends validators, which is timed too but not compared.
# Afterwards bench_refresh_split (beside brontle under bench/, or BENCH_SPLIT) prints where the
# CPU of a cold refresh of the same corpus goes: parse, merge, full-text index and commit.
# The machine's load average is printed before and after and kept in the summary: compare runs
# made under a similar load.
# Only 127.0.0.1 is contacted. Our nginx instance is stopped on exit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
shared=${SHARED_BENCH:-$here/../../shared/bench}
. "$shared/lib.sh"

N=${1:-${N:-500}}
M=${2:-${M:-30}}
PORT=${PORT:-8093}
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

apt_need newsboat newsboat
apt_need /usr/bin/time time
apt_need sqlite3 sqlite3

corpus=$WORK/refresh-corpus-n$N-m$M
run=$WORK/refresh-vs-newsboat-n$N-m$M
results=${BENCH_RESULTS:-$WORK/results}
mkdir -p "$run" "$results"
raw=$results/refresh-vs-newsboat-N$N-M$M.tsv
summary=$results/refresh-vs-newsboat-N$N-M$M.md
log=/tmp/feedbench-nginx-$PORT/logs/access.log

gen() {   # gen ROUND: the corpus at that update round (0 = base)
    "$SYS_PY" "$BENCH_DIR/gen-feeds.py" "$corpus" --feeds "$N" --items "$M" --seed "$SEED" \
        --port "$PORT" --update-round "$1" --update-new 5 --update-fraction 0.10 -q
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average before: $load_before"
gen 0
"$BENCH_DIR/serve.sh" start "$PORT" "$corpus" >/dev/null
trap '"$BENCH_DIR/serve.sh" stop "$PORT" >/dev/null 2>&1 || true' EXIT
nupd=$(awk -F'\t' 'NR > 1 && $5 == 1' "$corpus/manifest.tsv" | wc -l)

# --- brontle ------------------------------------------------------------------------------------
bdata=$run/brontle-data
ddata=$run/brontle-default-data
app_dir=${BRONTLE_APP_DIR:-$(dirname "$BRONTLE")/share/brontle-reader}
brcmd=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$run/home" BRONTLE_APP_DIR="$app_dir"
       "$BRONTLE" --data "$bdata")
brdefault=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$run/home" BRONTLE_APP_DIR="$app_dir"
           "$BRONTLE" --data "$ddata")
br() { "${brcmd[@]}" "$@"; }
brd() { "${brdefault[@]}" "$@"; }
brontle_fresh() {   # empty stores subscribed to every feed of the corpus's OPML file (not timed)
    rm -rf "$bdata" "$ddata" "$run/home"; mkdir -p "$bdata" "$ddata" "$run/home"
    br settings set PacingMilliseconds 0 >/dev/null
    br settings set MaxConnection "$THREADS" >/dev/null
    br settings set RefreshComments FALSE >/dev/null
    br settings set ProxyOption 1 >/dev/null
    brd settings set RefreshComments FALSE >/dev/null
    brd settings set ProxyOption 1 >/dev/null
    # Subscribed as a user with many feeds does it: one import of the subscription list.
    br import-opml "$corpus/feeds.opml" >/dev/null
    brd import-opml "$corpus/feeds.opml" >/dev/null
    [ "$(sqlite3 "$bdata/brontle.db" 'SELECT COUNT(*) FROM Feed WHERE Type = 0')" = "$N" ] ||
        { echo "the OPML import did not subscribe $N feeds" >&2; exit 1; }
}

# --- newsboat -----------------------------------------------------------------------------------
nb=$run/newsboat
mkdir -p "$nb/home"
printf 'reload-threads %s\nerror-log "%s/error.log"\n' "$THREADS" "$nb" > "$nb/config"

printf 'rep\tprogram\tphase\twall_s\tuser_s\tsys_s\tmaxrss_kb\thttp200\thttp304\thttp_other\titems\texit\tcheck\n' > "$raw"

timed() {   # timed REP PROGRAM PHASE EXPECT200 EXPECT304 CMD...: one timed whole-process run
    local rep=$1 program=$2 phase=$3 e200=$4 e304=$5; shift 5
    local tv=$run/time-$rep-$program-$phase.txt out=$run/out-$rep-$program-$phase.txt before
    sync
    before=$(wc -l < "$log")
    set +e
    /usr/bin/time -v -o "$tv" timeout -k 10 "$RUN_TIMEOUT" "$@" < /dev/null > "$out" 2>&1
    set -e
    local wall user sys rss rc stats items check=ok
    read -r wall user sys rss rc < <(timev_fields "$tv")
    stats=$(tail -n +"$((before + 1))" "$log" | awk -F'\t' '
        $2 == 200 {a++} $2 == 304 {b++} $2 != 200 && $2 != 304 {c++}
        END {printf "%d\t%d\t%d", a, b, c}')
    if [ "$program" = brontle ] || [ "$program" = brontle-default ]; then
        local db=$bdata/brontle.db
        [ "$program" = brontle-default ] && db=$ddata/brontle.db
        items=$(sqlite3 "$db" 'SELECT COUNT(*) FROM FeedItem;')
        # one line per feed; every result must be 0, 1 or 3 (2 is a failure)
        if [ "$phase" = search1 ]; then
            [ -s "$out" ] || check=bad-output
        elif [ "$(wc -l < "$out")" != "$N" ] || cut -f2 "$out" | grep -qv '^[013]$'; then
            check=bad-output
        fi
    else
        items=$(sqlite3 "$nb/cache.db" 'SELECT COUNT(*) FROM rss_item;')
        if [ -s "$nb/error.log" ]; then check=error-log; fi
    fi
    local got200 got304
    got200=$(cut -f1 <<<"$stats"); got304=$(cut -f2 <<<"$stats")
    if [ "$rc" != 0 ] || [ "$got200" != "$e200" ] || [ "$got304" != "$e304" ]; then
        check="$check,expected-200=$e200/304=$e304"
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rep" "$program" "$phase" "$wall" \
        "$user" "$sys" "$rss" "$stats" "$items" "$rc" "$check" >> "$raw"
    printf '%-15s rep %s %-9s wall %6ss cpu %5.2fs rss %7s KB 200=%s 304=%s items=%s %s\n' \
        "$program" "$rep" "$phase" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" \
        "$rss" "$got200" "$got304" "$items" "$check"
}

for rep in $(seq 1 "$REPS"); do
    gen 0
    brontle_fresh
    timed "$rep" brontle cold "$N" 0 "${brcmd[@]}" refresh --all
    # The refresh leaves its items for the search index; the first search indexes them.
    timed "$rep" brontle search1 0 0 "${brcmd[@]}" search the
    timed "$rep" brontle cond304 0 "$N" "${brcmd[@]}" refresh --all
    timed "$rep" brontle-default cold "$N" 0 "${brdefault[@]}" refresh --all
    timed "$rep" brontle-default cond304 0 "$N" "${brdefault[@]}" refresh --all

    rm -f "$nb/cache.db" "$nb/cache.db.lock" "$nb/error.log"
    nbrun=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$nb/home" LC_ALL=C.UTF-8
           newsboat -q -u "$corpus/urls" -c "$nb/cache.db" -C "$nb/config" -x reload)
    timed "$rep" newsboat cold "$N" 0 "${nbrun[@]}"
    timed "$rep" newsboat second "$N" 0 "${nbrun[@]}"
    timed "$rep" newsboat cond304 0 "$N" "${nbrun[@]}"

    gen 1
    timed "$rep" brontle update10 "$nupd" "$((N - nupd))" "${brcmd[@]}" refresh --all
    timed "$rep" brontle-default update10 "$nupd" "$((N - nupd))" "${brdefault[@]}" refresh --all
    timed "$rep" newsboat update10 "$nupd" "$((N - nupd))" "${nbrun[@]}"
done
gen 0   # leave the base corpus
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average after: $load_after"

"$SYS_PY" - "$raw" "$summary" "$N" "$M" "$THREADS" "$REPS" "$(newsboat -v | head -1)" \
    "$(machine_notes); load average $load_before before, $load_after after" <<'EOF'
import csv, statistics, sys, datetime
raw, out, n, m, threads, reps, ver, notes = sys.argv[1:9]
rows = list(csv.DictReader(open(raw), delimiter="\t"))
def med(program, phase, key):
    vals = [float(r[key]) for r in rows if r["program"] == program and r["phase"] == phase]
    return statistics.median(vals) if vals else float("nan")
desc = {"cold": "cold: every feed downloaded into an empty store",
        "cond304": "all 304 (conditional GET)",
        "update10": "10% of the feeds changed (5 new items each)"}
lines = ["# Refresh of N=%s feeds x M=%s items from a local nginx, %s connections, median of %s"
         % (n, m, threads, reps), "",
         "%s; %s; %s" % (datetime.date.today().isoformat(), ver, notes), "",
         "| pass | brontle wall s | newsboat wall s | speed-up | brontle CPU s | newsboat CPU s "
         "| brontle peak RSS MiB | newsboat peak RSS MiB |",
         "|---|---:|---:|---:|---:|---:|---:|---:|"]
for ph in ["cold", "cond304", "update10"]:
    bw, nw = med("brontle", ph, "wall_s"), med("newsboat", ph, "wall_s")
    bc = med("brontle", ph, "user_s") + med("brontle", ph, "sys_s")
    nc = med("newsboat", ph, "user_s") + med("newsboat", ph, "sys_s")
    lines.append("| %s | %.2f | %.2f | %.1fx | %.2f | %.2f | %.1f | %.1f |" % (
        desc[ph], bw, nw, nw / bw if bw else float("nan"), bc, nc,
        med("brontle", ph, "maxrss_kb") / 1024, med("newsboat", ph, "maxrss_kb") / 1024))
lines.append("")
lines.append("`brontle refresh --all` with the default settings (no --pace; the window's pace and "
             "MaxConnection left as they come):")
lines.append("")
lines.append("| pass | wall s | CPU s | peak RSS MiB | wall vs tuned brontle |")
lines.append("|---|---:|---:|---:|---:|")
for ph in ["cold", "cond304", "update10"]:
    dw, bw = med("brontle-default", ph, "wall_s"), med("brontle", ph, "wall_s")
    dc = med("brontle-default", ph, "user_s") + med("brontle-default", ph, "sys_s")
    lines.append("| %s | %.2f | %.2f | %.1f | %.1fx |" % (
        desc[ph], dw, dc, med("brontle-default", ph, "maxrss_kb") / 1024,
        dw / bw if bw else float("nan")))
lines.append("")
lines.append("brontle's first search after the cold pass, which indexes the pass's items for "
             "search (newsboat keeps no full-text index): %.2f s wall, %.2f s CPU, peak %.1f MiB"
             % (med("brontle", "search1", "wall_s"),
                med("brontle", "search1", "user_s") + med("brontle", "search1", "sys_s"),
                med("brontle", "search1", "maxrss_kb") / 1024))
lines.append("newsboat's second full reload (it keeps no validators from its first): %.2f s"
             % med("newsboat", "second", "wall_s"))
bad = [r for r in rows if r["check"] != "ok"]
lines.append("Checks: " + ("all runs had the expected exit status, HTTP answers and output."
                           if not bad else "; ".join("%s %s rep %s: %s" % (
                               r["program"], r["phase"], r["rep"], r["check"]) for r in bad)))
lines.append("Per-run wall seconds: " + "; ".join(
    "%s %s %s" % (p, ph, ", ".join(r["wall_s"] for r in rows
                                   if r["program"] == p and r["phase"] == ph))
    for p in ["brontle", "brontle-default", "newsboat"] for ph in ["cold", "cond304", "update10"]))
open(out, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
EOF
split=${BENCH_SPLIT:-$(dirname "$BRONTLE")/bench/bench_refresh_split}
if [ -x "$split" ]; then
    echo
    BRONTLE_APP_DIR="$app_dir" "$split" --reps "$REPS" "$corpus/feeds" | tee -a "$summary"
else
    echo "bench_refresh_split not found (set BENCH_SPLIT): no CPU split" >&2
fi
echo "raw: $raw"
echo "summary: $summary"
