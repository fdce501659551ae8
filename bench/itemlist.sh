#!/usr/bin/env bash
# The item list and the reading pane over one feed of many items (ITEMS, default 100,000; the
# large-store figure is ITEMS=1000000), measured inside the reader (its --measure-list switch),
# five runs each without and with groups, medians printed with the machine's load:
#   - selecting the feed until its first rows are painted   target < 100 ms (< 150 ms in groups)
#   - the whole list in place (read from the event loop)    shown beside it
#   - scrolling one page (texts loaded when needed, painted) target < 10 ms
#   - an item click until its page has loaded in the browser target < 150 ms
#   - the list's memory for the items                       target < 20 MB
# A feed of 10,000 items (ITEMS=10000) is below the size that pages first: its first rows are
# the whole list, target < 50 ms.
#
#   bash bench/itemlist.sh [build]      (the build needs bench_startup_store and brontle-reader)
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
reader="$build/brontle-reader"
generator="$build/bench/bench_startup_store"
runs=${RUNS:-5}
for f in "$reader" "$generator"; do
  [ -x "$f" ] || { echo "itemlist: $f is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
"$generator" --generate "$work/data" --feeds 1 --items "${ITEMS:-100000}"
export BRONTLE_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"

# The median of the numbers after "<label> " in the collected lines.
median() {
  grep -o "$1 [0-9.]*" "$2" | awk '{print $NF}' | sort -n |
    awk '{v[NR]=$1} END {if (NR) print (NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2); else print "-"}'
}

echo "itemlist: load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for groups in FALSE TRUE; do
  printf '[Default]\nHomeAddress=\nDisplayTutorial=FALSE\nCheckDefault=FALSE\nPrompDatabaseOptimisation=FALSE\nUseOverView=FALSE\nMarkAsReadOnSelection=FALSE\nUseGroupBy=%s\n' \
    "$groups" > "$work/data/brontle.ini"
  : > "$work/lines.txt"
  for ((i = 0; i < runs; ++i)); do
    "$reader" --measure-list 2> "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    grep '^brontle-reader: list of' "$work/err.txt" | tee -a "$work/lines.txt" ||
      { cat "$work/err.txt" >&2; exit 1; }
  done
  [ "$groups" = TRUE ] && target=150 || target=100
  echo "itemlist: medians of $runs$([ "$groups" = TRUE ] && echo ' in groups'):" \
    "first rows $(median 'first rows' "$work/lines.txt") ms (target < $target ms)," \
    "whole list $(median 'whole list' "$work/lines.txt") ms," \
    "page scroll $(median 'scroll median' "$work/lines.txt") ms," \
    "item page $(median 'item page median' "$work/lines.txt") ms"
done
echo "itemlist: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
