#!/usr/bin/env bash
# The item list and the reading pane over one feed of 100,000 items, measured inside the reader
# (its --measure-list switch), three runs:
#   - selecting the feed until its first rows are painted   target < 100 ms
#   - scrolling one page (texts loaded when needed, painted) target < 10 ms
#   - an item click until its page has loaded in the browser target < 150 ms
#   - the list's memory for the 100,000 items               target < 20 MB
#
#   bash bench/itemlist.sh [build]      (the build needs bench_startup_store and brontle-reader)
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
reader="$build/brontle-reader"
generator="$build/bench/bench_startup_store"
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

for groups in FALSE TRUE; do
  printf '[Default]\nHomeAddress=\nDisplayTutorial=FALSE\nCheckDefault=FALSE\nPrompDatabaseOptimisation=FALSE\nUseOverView=FALSE\nMarkAsReadOnSelection=FALSE\nUseGroupBy=%s\n' \
    "$groups" > "$work/data/brontle.ini"
  for i in 1 2 3; do
    "$reader" --measure-list 2> "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    grep '^brontle-reader: list of' "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  done
done
