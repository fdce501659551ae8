#!/usr/bin/env bash
# Whole-process timing of XML loading: our loader (bench_xml_bench --load, which runs every file
# through TBRXmlDocument::FromLocation, forgiving second parse included) against
# `xmllint --noout` (libxml2's DOM parse, tree built and freed, nothing printed) over the same
# files in one process each.
#
#   bench/xml_vs_xmllint.sh [BUILD_DIR] [PATH]      env: REPS=5, BRONTLE_XML_BENCH_PATH
# PATH is a file or folder (recursive); default: the feedparser corpus under ../shared/corpora.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
path=${2:-${BRONTLE_XML_BENCH_PATH:-$here/../../shared/corpora/feedparser}}
REPS=${REPS:-5}
bench="$build/bench/bench_xml_bench"
[ -x "$bench" ] || { echo "missing $bench (build the target bench_xml_bench)" >&2; exit 1; }
command -v xmllint >/dev/null || { echo "xmllint missing (apt-get install libxml2-utils)" >&2; exit 1; }

mapfile -d '' files < <(find "$path" -type f ! -name LICENSE ! -name '*.md' -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no files under $path" >&2; exit 1; }
bytes=$(cat "${files[@]}" | wc -c)   # also warms the page cache
echo "$(xmllint --version 2>&1 | head -1); ${#files[@]} files, $bytes bytes"

# best-of-REPS wall time in seconds of a command
best() {
    local best="" t0 t1 s
    for _ in $(seq 1 "$REPS"); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s%N)
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
        if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN {exit !(s < b)}'; then best=$s; fi
    done
    echo "$best"
}

ours=$(best "$bench" --load "${files[@]}")
lint=$(best xmllint --noout "${files[@]}")
lintr=$(best xmllint --noout --recover "${files[@]}")
"$bench" --load "${files[@]}"
printf '%-34s %8s s %8.1f MB/s\n' "TBRXmlDocument::FromLocation" "$ours" \
    "$(awk -v b="$bytes" -v s="$ours" 'BEGIN {print b / 1e6 / s}')"
printf '%-34s %8s s %8.1f MB/s\n' "xmllint --noout" "$lint" \
    "$(awk -v b="$bytes" -v s="$lint" 'BEGIN {print b / 1e6 / s}')"
printf '%-34s %8s s %8.1f MB/s\n' "xmllint --noout --recover" "$lintr" \
    "$(awk -v b="$bytes" -v s="$lintr" 'BEGIN {print b / 1e6 / s}')"
