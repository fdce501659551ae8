#!/usr/bin/env bash
# CI: the Debian package from the normal build (no second build), installed with apt-get, its
# programs run from the installed paths, then removed; nothing of ours may stay behind outside
# the user's data folder.
# usage: scripts/ci-package.sh [BUILD]   (default: build; needs root or sudo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "ci-package: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' brontle-reader 2>/dev/null | grep -q "install ok installed"; then
  fail "brontle-reader is installed already; this check needs a machine without it"
fi

rm -f "$build"/brontle-reader_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/brontle-reader_*.deb)
dpkg-deb --field "$deb" Package Version Depends
# Debian's own checker: no errors (warnings are printed, not fatal).
if command -v lintian >/dev/null; then
  lintian --allow-root --tag-display-limit 0 "$deb" >"$build/lintian.log" 2>&1 || true
  cat "$build/lintian.log"
  if grep -q '^E: ' "$build/lintian.log"; then
    fail "lintian reports errors"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

work=$(mktemp -d)
removed=false
cleanup() {
  $removed || $SUDO apt-get remove -y -qq brontle-reader >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

$SUDO apt-get install -y -qq --no-install-recommends "$deb"
dpkg-query -L brontle-reader >"$work/files"

# The installed programs, started as a user would (found on the PATH, no folder overrides) with
# every folder of the user's inside the work folder.
mkdir -p "$work/home" "$work/runtime" "$work/data"
chmod 700 "$work/runtime"
# First-start questions would wait for an answer that never comes in CI.
cat >"$work/data/brontle.ini" <<INI
[Default]
DisplayTutorial=FALSE
CheckDefault=FALSE
CheckUpdates=FALSE
PrompDatabaseOptimisation=FALSE
INI
mkdir -p "$work/home/data"
mv "$work/data" "$work/home/data/brontle-reader"
user_env=(env -u BRONTLE_APP_DIR -u BRONTLE_DATA_DIR HOME="$work/home"
  XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/runtime"
  PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen
  QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu")
[ "$(command -v brontle)" = /usr/bin/brontle ] || fail "brontle is not /usr/bin/brontle"
"${user_env[@]}" brontle-reader --version
"${user_env[@]}" brontle --version || fail "brontle --version failed"
"${user_env[@]}" brontle help >/dev/null || fail "brontle help failed"
"${user_env[@]}" brontle tree | tee "$work/tree" | grep -q ' Feeds' || fail "brontle tree failed"
timeout 180 "${user_env[@]}" brontle-reader --quit-after-start ||
  fail "brontle-reader --quit-after-start failed"
man -w brontle >/dev/null 2>&1 || [ -f /usr/share/man/man1/brontle.1.gz ] || fail "no manual page"
# The browsers find the host through the package's own registration, and the host writes no
# per-user copy that would outlive the package.
for manifest in /etc/chromium/native-messaging-hosts/org.brontle.reader.json \
  /usr/lib/mozilla/native-messaging-hosts/org.brontle.reader.json; do
  grep -q '"path": "/usr/bin/brontle-browser-host"' "$manifest" ||
    fail "$manifest does not name /usr/bin/brontle-browser-host"
done
"${user_env[@]}" brontle-browser-host --install | grep -q "for every user" ||
  fail "brontle-browser-host --install does not see the package's registration"
[ ! -e "$work/home/config/chromium/NativeMessagingHosts/org.brontle.reader.json" ] ||
  fail "brontle-browser-host --install wrote a per-user registration beside the package's"

$SUDO apt-get remove -y -qq brontle-reader
removed=true
if dpkg-query -W -f='${Status}' brontle-reader 2>/dev/null | grep -q "installed"; then
  fail "brontle-reader is still installed"
fi
# Every file the package brought is gone; folders are checked where only we use them.
left=()
while IFS= read -r path; do
  [ -e "$path" ] && [ ! -d "$path" ] && left+=("$path")
done <"$work/files"
for folder in /usr/share/brontle-reader /usr/share/doc/brontle-reader \
  /etc/chromium/native-messaging-hosts/org.brontle.reader.json \
  /etc/opt/chrome/native-messaging-hosts/org.brontle.reader.json; do
  [ -e "$folder" ] && left+=("$folder")
done
[ ${#left[@]} -eq 0 ] || fail "left behind after removal: ${left[*]}"
echo "ci-package: $(basename "$deb") installed, ran and removed cleanly"
