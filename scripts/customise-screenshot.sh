#!/usr/bin/env bash
# Renders the Customise dialog on its keyboard page, with a key given to two commands, into
# <build>/customise-screenshot.png (for the README and for review). The picture is taken by a test
# of test_dialogs that writes it where BRONTLE_CUSTOMISE_SCREENSHOT says. Runs under xvfb-run, so
# no display is needed.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tests="$build/tests/test_dialogs"
[ -x "$tests" ] || { echo "customise-screenshot: $tests is missing; build test_dialogs first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

out="$build/customise-screenshot.png"
rm -f "$out"
BRONTLE_CUSTOMISE_SCREENSHOT="$out" \
QT_QPA_PLATFORM=xcb \
XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$tests" --gtest_filter=CustomiseScreenshot.KeyboardWithAConflict
[ -s "$out" ] || { echo "customise-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
