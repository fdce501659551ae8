#!/usr/bin/env bash
# Start-up of the reader over a store of 5,000 feeds and 1,000,000 items: the whole process from
# exec to the end of the deferred start-up (tree loaded, counts of every node read, window
# enabled), five runs. Target: under 1 second. Building the store takes about a minute and a
# half; FEEDS and ITEMS choose a smaller one. The program also reports the time of one count
# update over all nodes (under 30 ms over 1,000 feeds and 200,000 items; it grows with the
# number of unread items, about 55 ms over the default store's 330,000). The machine's load
# average is printed before and after: compare runs made under a similar load.
#
#   bash bench/startup.sh [build]
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
reader="$build/brontle-reader"
generator="$build/bench/bench_startup_store"
for f in "$reader" "$generator"; do
  [ -x "$f" ] || { echo "startup: $f is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
"$generator" --generate "$work/data" --feeds "${FEEDS:-5000}" --items "${ITEMS:-1000000}"
printf '[Default]\nHomeAddress=\nDisplayTutorial=FALSE\nCheckDefault=FALSE\nPrompDatabaseOptimisation=FALSE\n' \
  > "$work/data/brontle.ini"

export BRONTLE_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
runs=()
for i in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$reader" --quit-after-start 2> "$work/err.txt"
  end=$(date +%s%N)
  runs+=($(( (end - start) / 1000000 )))
  grep '^brontle-reader:' "$work/err.txt" || true
done
sorted=($(printf '%s\n' "${runs[@]}" | sort -n))
echo "startup_ms runs: ${runs[*]}"
echo "startup_ms median: ${sorted[2]} (target < 1000)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
