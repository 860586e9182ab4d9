#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; with --packaging also the
# tools that build and check the .deb (scripts/package.sh, scripts/check-package.sh); with
# --windows the MinGW-w64 cross compiler, Wine and what builds the Windows program's libraries
# (scripts/build-windows.sh, scripts/test-windows.sh); with --kernel the emulator that boots the
# guest of the real-kernel checks (tests/kernel/run.sh; the guest's kernel comes from Debian's
# archive there).
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang ccache
  juce-modules-source
  libhidapi-dev libusb-1.0-0-dev libudev-dev libsystemd-dev libsodium-dev minisign
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  umockdev libumockdev-dev
  xvfb xauth xdotool imagemagick x11-utils dbus-daemon
  shared-mime-info xdg-utils desktop-file-utils libglib2.0-bin
  fonts-wqy-microhei
)

if [ "${1:-}" = "--packaging" ]; then
  PACKAGES+=(
    dpkg-dev file lintian desktop-file-utils appstream groff-base man-db
  )
fi

if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 dpkg-dev zip unzip
    autoconf automake libtool patch
    wixl msitools osslsigncode fonts-wine
  )
fi

if [ "${1:-}" = "--kernel" ]; then
  PACKAGES+=(qemu-system-x86 dpkg-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:"
  echo "  apt-get update && $cmd"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
start=$SECONDS
apt-get update -q
# shellcheck disable=SC2086
$cmd
echo "setup: ${#missing[@]} packages installed in $((SECONDS - start)) s"
