#!/usr/bin/env bash
# Renders the weblog editor with a post being written into <build>/editor-screenshot.png (for the
# README and for review). The editor cannot be opened from the reader's command line, so the
# picture is taken by a test of test_app that writes it where BRONTLE_EDITOR_SCREENSHOT says.
# Runs under xvfb-run, so no display is needed.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tests="$build/tests/test_app"
[ -x "$tests" ] || { echo "editor-screenshot: $tests is missing; build test_app first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

out="$build/editor-screenshot.png"
rm -f "$out"
BRONTLE_EDITOR_SCREENSHOT="$out" \
QT_QPA_PLATFORM=xcb \
XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$tests" --gtest_filter=WeblogEditorScreenshot.PostBeingWritten
[ -s "$out" ] || { echo "editor-screenshot: no picture was written" >&2; exit 1; }
echo "$out"
