#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run, test and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format libclang-rt-14-dev
  libsqlite3-dev libcurl4-openssl-dev libxml2-dev libxml2-utils libpcre2-dev libzip-dev zip
  libssl-dev zlib1g-dev
  qt6-base-dev qt6-webengine-dev libqt6webenginewidgets6 qt6-l10n-tools
  qt6-tools-dev qt6-documentation-tools libqt6help6
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth python3 xdg-utils python3-pyftpdlib
  dbus dbus-daemon dbus-bin python3-dbus python3-gi
  libsecret-1-dev gnome-keyring
  chromium chromium-driver nlohmann-json3-dev x11-apps netpbm
  desktop-file-utils appstream librsvg2-bin help2man dpkg-dev fakeroot lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
