#!/usr/bin/env bash
# Renders Tools > Feed Health... over a small store (a healthy, a failing and a moved, silent
# feed) into <build>/feed-health-screenshot.png (for the help and for review). The picture is
# taken by a test of test_dialogs that writes it where BRONTLE_FEED_HEALTH_SCREENSHOT says.
# Runs under xvfb-run, so no display is needed.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tests="$build/tests/test_dialogs"
[ -x "$tests" ] || { echo "feed-health-screenshot: $tests is missing; build test_dialogs first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

out="$build/feed-health-screenshot.png"
rm -f "$out"
BRONTLE_FEED_HEALTH_SCREENSHOT="$out" \
QT_QPA_PLATFORM=xcb \
XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$tests" --gtest_filter=FeedHealthDialogTest.Screenshot
[ -s "$out" ] || { echo "feed-health-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
