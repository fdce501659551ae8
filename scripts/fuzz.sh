#!/usr/bin/env bash
# Runs every fuzz target for a while; corpora and crashes go to <build>/fuzz-work/<target>/.
set -euo pipefail
build=${1:-build-fuzz}
top=$PWD
seconds=${2:-60}
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work/corpus/" 2>/dev/null || true
  echo "== $name for ${seconds}s"
  (cd "$work" && "$top/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 corpus)
done
