#!/usr/bin/env bash
# Runs one step of a build and appends "<label>\t<seconds>\t<exit status>" to a log, so a long
# run (CI) can say at its end where the time went.
# usage: scripts/step-time.sh LOG LABEL COMMAND [ARG...]
set -uo pipefail
log=$1
label=$2
shift 2
start=$(date +%s)
"$@"
status=$?
printf '%s\t%s\t%s\n' "$label" "$(($(date +%s) - start))" "$status" >>"$log"
exit $status
