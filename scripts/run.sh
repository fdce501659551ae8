#!/usr/bin/env bash
# Starts the reader from the build tree; falls back to the command-line tree while no window exists.
set -euo pipefail
build=${1:-build}
export BRONTLE_APP_DIR=${BRONTLE_APP_DIR:-$PWD/$build/share/brontle-reader}
if [ -x "$build/brontle-reader" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$build/brontle-reader" "${@:2}"
  fi
  exec "$build/brontle-reader" "${@:2}"
fi
exec "$build/brontle" tree
