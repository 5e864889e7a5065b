#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test everything.
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libpng-dev python3-fonttools python3-pil
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  clang-14 libclang-rt-14-dev
  xvfb xauth xdotool imagemagick
  dpkg-dev file
  build-essential debhelper lintian appstream desktop-file-utils
  python3-pyatspi python3-gi at-spi2-core dbus-daemon dbus-bin dbus-x11
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
