#!/usr/bin/env bash
# Runs every Google Benchmark program and every whole-process benchmark script under bench/.
# The refresh comparison with newsboat runs at 500 feeds x 30 items (three repetitions) and at
# 5,000 feeds x 20 items imported from OPML (one repetition; newsboat alone takes about half an
# hour there): BENCH_SKIP_LARGE=1 leaves the large one out.
set -euo pipefail
build=${1:-build}
build_abs=$(cd "$build" && pwd)
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  case "$s" in
  bench/refresh_vs_newsboat.sh)
    echo "== $s 500 30"
    BRONTLE="$build_abs/brontle" bash "$s" 500 30
    if [ "${BENCH_SKIP_LARGE:-0}" != 1 ]; then
      echo "== $s 5000 20"
      BRONTLE="$build_abs/brontle" REPS=1 RUN_TIMEOUT=1800 bash "$s" 5000 20
    fi
    ;;
  *)
    echo "== $s"
    bash "$s" "$build"
    ;;
  esac
done
