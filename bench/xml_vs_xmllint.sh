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
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (apt-get install time)" >&2; exit 1; }

mapfile -d '' files < <(find "$path" -type f ! -name LICENSE ! -name '*.md' -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no files under $path" >&2; exit 1; }
bytes=$(cat "${files[@]}" | wc -c)   # also warms the page cache
echo "$(xmllint --version 2>&1 | head -1); ${#files[@]} files, $bytes bytes"

# best-of-REPS "wall cpu" seconds of a command; cpu is user+sys, steadier on a busy machine
best() {
    local bw="" bc="" t0 t1 w c
    for _ in $(seq 1 "$REPS"); do
        t0=$(date +%s%N)
        /usr/bin/time -f "%U %S" -o "$tmp/cpu" "$@" >/dev/null 2>&1 || true
        t1=$(date +%s%N)
        w=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
        c=$(tail -n1 "$tmp/cpu" | awk '{printf "%.4f", $1 + $2}')
        if [ -z "$bw" ] || awk -v s="$w" -v b="$bw" 'BEGIN {exit !(s < b)}'; then bw=$w; fi
        if [ -z "$bc" ] || awk -v s="$c" -v b="$bc" 'BEGIN {exit !(s < b)}'; then bc=$c; fi
    done
    echo "$bw $bc"
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

report() {   # label "wall cpu"
    local w c
    read -r w c <<<"$2"
    printf '%-30s wall %7.3f s %7.1f MB/s   cpu %7.3f s %7.1f MB/s\n' "$1" "$w" \
        "$(awk -v b="$bytes" -v s="$w" 'BEGIN {print b / 1e6 / s}')" "$c" \
        "$(awk -v b="$bytes" -v s="$c" 'BEGIN {print (s > 0 ? b / 1e6 / s : 0)}')"
}

ours=$(best "$bench" --load "${files[@]}")
lint=$(best xmllint --noout "${files[@]}")
lintr=$(best xmllint --noout --recover "${files[@]}")
"$bench" --load "${files[@]}"
report "TBRXmlDocument::FromLocation" "$ours"
report "xmllint --noout" "$lint"
report "xmllint --noout --recover" "$lintr"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
