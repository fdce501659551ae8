#!/usr/bin/env bash
# Writes the manual pages of the programs, gzip'd, from what each prints for --help
# (scripts/man-page.py lays the text out as a page).
# usage: scripts/make-man.sh VERSION OUT_FOLDER PROGRAM...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=$1
out=$2
shift 2
mkdir -p "$out"
# SOURCE_DATE_EPOCH, where set, fixes the page's date (reproducible packages).
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
  date=$(date -u +%Y-%m-%d)
fi
for program in "$@"; do
  name=$(basename "$program")
  help=$("$program" --help) || { echo "make-man: $program --help failed" >&2; exit 1; }
  page="$out/$name.1"
  python3 "$here/man-page.py" "$name" "$version" "$date" <<<"$help" >"$page.tmp"
  mv "$page.tmp" "$page"
  gzip -9nf "$page"
done
