#!/usr/bin/env bash
# Parse throughput of our feed parsers against Python feedparser and `xmllint --noout`, on the
# same generated corpus, in one run.
#
#   bench/parse_vs_peers.sh [BUILD_DIR]        env: REPS=3 FEEDS=500 ITEMS=30
#
# Ours: bench_parse_bench's BM_ParseCorpus (bytes in memory -> feed, items and their dates,
# pacing 0). feedparser: every file parsed from memory. xmllint: one process over all files.
# Targets: at least 30 times feedparser's throughput and at least 40% of xmllint's. The machine
# is shared, so each figure is given by wall time and by CPU time; the CPU figures are the ones
# other work on the machine disturbs least. Results: $BENCH_RESULTS/parse-vs-peers.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
shared=$(cd "$root/../shared/bench" && pwd)
build=${1:-build}
[[ "$build" = /* ]] || build="$root/$build"
REPS=${REPS:-3}
FEEDS=${FEEDS:-500}
ITEMS=${ITEMS:-30}
corpus=/tmp/feedbench/corpus-n${FEEDS}-m${ITEMS}
results=${BENCH_RESULTS:-/tmp/feedbench/results}
mkdir -p "$results"
tmp=$(mktemp -d /tmp/parse-vs-peers.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

bench="$build/bench/bench_parse_bench"
if [ ! -x "$bench" ]; then
  echo "missing $bench (configure with -DBRONTLE_BUILD_BENCH=ON and build it)" >&2
  exit 1
fi

# Round 0 is the base corpus; the generator rewrites only what differs.
python3 "$shared/gen-feeds.py" "$corpus" --feeds "$FEEDS" --items "$ITEMS" >/dev/null

echo "== ours: bench_parse_bench BM_ParseCorpus, $REPS repetitions"
PARSE_BENCH_CORPUS="$corpus" "$bench" --benchmark_filter='BM_ParseCorpus' \
  --benchmark_repetitions="$REPS" --benchmark_min_time=0.5 \
  --benchmark_out="$tmp/ours.json" --benchmark_out_format=json >/dev/null
echo "== feedparser"
BENCH_RESULTS="$tmp" /usr/bin/python3 "$shared/peer-feedparser.py" "$corpus" --reps "$REPS" \
  --label corpus | tee "$tmp/feedparser.log" | grep '^pass'
echo "== xmllint --noout"
BENCH_RESULTS="$tmp" REPS="$REPS" bash "$shared/limit-libxml2.sh" "$corpus" >"$tmp/xmllint.log"
grep '^run: noout' "$tmp/xmllint.log" || true

python3 - "$tmp" "$corpus" "$results/parse-vs-peers.md" <<'EOF'
import json, re, statistics, sys, datetime, os
tmp, corpus, out = sys.argv[1:4]
files = [os.path.join(corpus, "feeds", f) for f in os.listdir(os.path.join(corpus, "feeds"))
         if f.endswith(".xml")]
nbytes = sum(os.path.getsize(f) for f in files)
mb = nbytes / 1e6

ours = json.load(open(os.path.join(tmp, "ours.json")))
runs = [b for b in ours["benchmarks"] if b.get("run_type") == "iteration"]
def ms(b, key):
    return b[key] / 1000.0 if b.get("time_unit") == "ms" else b[key] / 1e9
our_wall = statistics.median(ms(b, "real_time") for b in runs)
our_cpu = statistics.median(ms(b, "cpu_time") for b in runs)
our_items = statistics.median(b["items_per_second"] * ms(b, "real_time") for b in runs)

fp = [l for l in open(os.path.join(tmp, "feedparser.log")) if l.startswith("pass")]
fp_wall = statistics.median(float(re.search(r"([\d.]+) s wall", l).group(1)) for l in fp)
fp_cpu = statistics.median(float(re.search(r"([\d.]+) s CPU", l).group(1)) for l in fp)
fp_items = int(re.search(r"(\d+) items,", fp[0]).group(1))

xl = [l.split() for l in open(os.path.join(tmp, "xmllint.log")) if l.startswith("run: noout")]
xl_wall = statistics.median(float(r[2]) for r in xl)
xl_cpu = statistics.median(float(r[3]) + float(r[4]) for r in xl)

rows = [("ours (parse + dates)", our_wall, our_cpu, our_items),
        ("feedparser", fp_wall, fp_cpu, fp_items),
        ("xmllint --noout", xl_wall, xl_cpu, None)]
lines = ["# Parse throughput against peers, %s, median of the runs" % os.path.basename(corpus), "",
         "%s; %d files, %.2f MB" % (datetime.date.today().isoformat(), len(files), mb), "",
         "| parser | wall s | CPU s | MB/s (wall) | MB/s (CPU) | items/s (wall) |",
         "|---|---:|---:|---:|---:|---:|"]
for name, w, c, items in rows:
    lines.append("| %s | %.3f | %.3f | %.1f | %.1f | %s |" % (
        name, w, c, mb / w, mb / c, "%.0f" % (items / w) if items else "-"))
def verdict(ratio, target):
    return "%.1fx, target %.1fx: %s" % (ratio, target, "met" if ratio >= target else "NOT met")
lines += ["",
          "- against feedparser, by wall time: " + verdict(fp_wall / our_wall, 30),
          "- against feedparser, by CPU time: " + verdict(fp_cpu / our_cpu, 30),
          "- share of xmllint's speed, by wall time: %.0f%% (target 40%%)" % (100 * xl_wall / our_wall),
          "- share of xmllint's speed, by CPU time: %.0f%% (target 40%%)" % (100 * xl_cpu / our_cpu)]
open(out, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
print("results: " + out)
EOF
