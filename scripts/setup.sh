#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the fuzz targets need.
# Idempotent: run it as often as you like.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git ccache lld
  # libraries
  libboost-all-dev libssl-dev libjsoncpp-dev zlib1g-dev
  # the application
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libspdlog-dev zip
  # the console user from logind
  libsystemd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the codec benchmark compares against libcbor
  libcbor-dev
  # fuzz targets (libFuzzer ships with clang)
  clang libclang-rt-14-dev
  # peers the tests talk to
  dbus-daemon openssl python3 python3-cbor2 python3-cryptography microsocks tinyproxy dante-server
  # the program end to end on a virtual display, with a window manager
  xvfb xauth xdotool x11-utils openbox
  # the setup's administrator prompt, and the tests' own Debian packages
  pkexec dpkg-dev
  # the package test's checks of the launcher, the icons and the AppStream file, and Debian's of the package
  desktop-file-utils appstream file lintian
  # scripts/make_app_icons.sh renders the icon's PNG sizes
  librsvg2-bin
  # a locale with a decimal comma for the tests of locale-proof number text (made below)
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# locale -a names it de_DE.utf8.
if ! locale -a 2>/dev/null | grep -qx 'de_DE\.utf8'; then
  if ! grep -qx 'de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
