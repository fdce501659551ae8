#!/usr/bin/env bash
# Writes the command list of README.md again from the program's own table (`brontle help`).
# usage: scripts/readme-commands.sh [BUILD]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/brontle"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
{
  echo '```'
  "$program" help
  echo '```'
} >"$list"
python3 - "$root/README.md" "$list" <<'PY'
import sys
readme, listing = sys.argv[1], open(sys.argv[2]).read()
text = open(readme).read()
begin, end = "<!-- commands:begin -->\n", "<!-- commands:end -->"
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(readme, "w").write(head + begin + listing + end + tail)
PY
