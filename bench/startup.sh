#!/usr/bin/env bash
# Start-up of the reader over a store of 1,000 feeds and 200,000 items: the whole process from
# exec to the end of the deferred start-up (tree loaded, counts of every node read, window
# enabled), five runs. Target: under 1 second. The program also reports the time of one count
# update over all nodes (target: under 30 ms).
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
"$generator" --generate "$work/data" --feeds "${FEEDS:-1000}" --items "${ITEMS:-200000}"
printf '[Default]\nHomeAddress=\nDisplayTutorial=FALSE\nCheckDefault=FALSE\nPrompDatabaseOptimisation=FALSE\n' \
  > "$work/data/brontle.ini"

export BRONTLE_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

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
