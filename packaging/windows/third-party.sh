#!/usr/bin/env bash
# Builds the libraries the Windows program needs and Debian has no MinGW build of (libpng,
# libjpeg-turbo, FreeType, libusb, hidapi, GoogleTest, libsodium) from Debian's own source
# packages, as static MinGW-w64 libraries, into a cache outside the checkout. Prints the
# prefixes they are in, as one CMake list (DU_WINDOWS_DEPS). hidapi comes from a newer Debian
# suite (HIDAPI_SUITE): bookworm's 0.13 gives up on a Windows write after 1000 ms with the write
# still pending and has no way to wait longer (hid_winapi_set_write_timeout came in 0.14); its
# upstream tarball is checked against the suite's signed source index, and one fix is applied
# (hidapi-close-waits.patch: hid_close waits for the reads and writes it cancels before it frees
# what they write into).
#
#   packaging/windows/third-party.sh            # the prefixes, building what is missing
#
# The cache is DU_WINDOWS_CACHE, else /var/cache/device-updater-windows for root, else
# ${XDG_CACHE_HOME:-~/.cache}/device-updater-windows. A prefix is named after the versions
# below and this recipe's revision: a new version or revision builds into a new prefix, an
# existing one is used as it is (nothing is fetched). libsodium has a prefix of its own, named
# after its own version and recipe revision: a new libsodium rebuilds libsodium only, and a new
# version of another library does not rebuild libsodium. Sources come through `apt-get source`
# with a private apt configuration (its own deb-src list and package lists in the cache); the
# system's apt sources are never changed.
set -Eeuo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLCHAIN="$HERE/mingw-w64-x86_64.cmake"

RECIPE_REVISION=2
PNG_VERSION=1.6.39
JPEG_VERSION=2.1.5
FREETYPE_VERSION=2.12.1
LIBUSB_VERSION=1.0.26
HIDAPI_VERSION=0.15.0
HIDAPI_SUITE=sid
SODIUM_RECIPE_REVISION=1
SODIUM_VERSION=1.0.18
GTEST_VERSION="$(dpkg-query -W -f='${Version}' googletest | sed 's/-.*//')"
GCC_VERSION="$(x86_64-w64-mingw32-gcc-posix -dumpversion)"

if [ -n "${DU_WINDOWS_CACHE:-}" ]; then
  CACHE="$DU_WINDOWS_CACHE"
elif [ "$(id -u)" -eq 0 ]; then
  CACHE=/var/cache/device-updater-windows
else
  CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/device-updater-windows"
fi

KEY="r$RECIPE_REVISION-gcc$GCC_VERSION-png$PNG_VERSION-jpeg$JPEG_VERSION-ft$FREETYPE_VERSION-usb$LIBUSB_VERSION-hidapi$HIDAPI_VERSION$HIDAPI_SUITE-gtest$GTEST_VERSION"
PREFIX="$CACHE/$KEY"
SODIUM_PREFIX="$CACHE/sodium-r$SODIUM_RECIPE_REVISION-gcc$GCC_VERSION-sodium$SODIUM_VERSION"
WORK="$CACHE/work"
JOBS="$(nproc)"
LOG="$CACHE/third-party.log"

log() { echo "third-party: $*" >&2; }

# ------------------------------------------------------------------------------------------
# Private apt configuration: deb-src for the system's own Debian release and mirror.
APT_DIR="$CACHE/apt"
apt_options() {
  echo -o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o "Dir::Etc::SourceParts=$APT_DIR/none" \
       -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache" \
       -o "APT::Sandbox::User=root"
}

debian_mirror() {
  local uri
  uri=$(grep -h -m1 -oP '^URIs:\s*\K\S+' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(grep -h -m1 -oP '^deb\s+(\[[^]]*\]\s+)?\K\S+' /etc/apt/sources.list 2>/dev/null || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

prepare_apt() { prepare_apt_for "$(. /etc/os-release && echo "$VERSION_CODENAME")"; }

# prepare_apt_for SUITE: the private configuration in APT_DIR, with that suite's source lists.
prepare_apt_for() {
  [ -f "$APT_DIR/ready" ] && return
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/none"
  echo "deb-src $(debian_mirror) $1 main" > "$APT_DIR/sources.list"
  # shellcheck disable=SC2046
  apt-get $(apt_options) update >>"$LOG" 2>&1
  touch "$APT_DIR/ready"
}

# fetch SOURCE_PACKAGE UPSTREAM_VERSION -> prints the unpacked source folder
fetch() {
  local package="$1" version="$2" dir="$WORK/src/$1-$2"
  if [ ! -f "$dir/.unpacked" ]; then
    prepare_apt
    rm -rf "$dir" && mkdir -p "$dir"
    # shellcheck disable=SC2046
    (cd "$dir" && apt-get $(apt_options) source "$package" >>"$LOG" 2>&1)
    touch "$dir/.unpacked"
  fi
  # Debian may add a suffix to the upstream version (+dfsg).
  local unpacked
  unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d \( -name "$package-$version" -o -name "$package-$version+*" \) | head -n 1)"
  if [ -z "$unpacked" ]; then
    log "Debian's $package is no longer $version (see $dir); update the version in $0"
    exit 1
  fi
  echo "$unpacked"
}

# fetch_upstream SOURCE_PACKAGE UPSTREAM_VERSION SUITE -> prints the unpacked upstream source
# folder: the .orig tarball of the suite's source package, checked against the hash in the
# suite's signed source index (Debian's packaging part is not needed).
fetch_upstream() {
  local package="$1" version="$2" suite="$3" dir="$WORK/src/$1-$2-$3"
  if [ ! -f "$dir/.unpacked" ]; then
    local APT_DIR="$CACHE/apt-$suite" uri name size hash
    prepare_apt_for "$suite"
    # shellcheck disable=SC2046
    read -r uri name size hash < <(apt-get $(apt_options) source --print-uris "$package" 2>>"$LOG" \
                                   | grep -F "${package}_$version.orig.tar")
    if [ -z "${uri:-}" ]; then
      log "Debian $suite's $package is no longer $version; update the version in $0"
      exit 1
    fi
    rm -rf "$dir" && mkdir -p "$dir"
    /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$dir/$name" "$hash" >>"$LOG" 2>&1
    tar -xf "$dir/$name" -C "$dir"
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

cmake_build() { # SOURCE BUILD [cmake args...]
  local source="$1" build="$2"; shift 2
  rm -rf "$build"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DDU_WINDOWS_DEPS="$PREFIX" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >>"$LOG" 2>&1
}

cmake_install() { cmake --build "$1" --parallel "$JOBS" >>"$LOG" 2>&1 && cmake --install "$1" >>"$LOG" 2>&1; }

step() { # NAME FUNCTION [PREFIX]
  local stamp="${3:-$PREFIX}/.built-$1"
  [ -f "$stamp" ] && return
  local start=$SECONDS
  log "building $1"
  "$2"
  touch "$stamp"
  log "$1 built in $((SECONDS - start)) s"
}

build_png() {
  local src; src="$(fetch libpng1.6 "$PNG_VERSION")"
  cmake_build "$src" "$WORK/build/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
              -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT=/usr/x86_64-w64-mingw32
  cmake_install "$WORK/build/png"
}

build_jpeg() {
  local src; src="$(fetch libjpeg-turbo "$JPEG_VERSION")"
  cmake_build "$src" "$WORK/build/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
              -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # `boolean` is typedef'd whether or not the Windows headers came first: JUCE includes
  # jpeglib.h inside a namespace of its own after them and names jpeglib's `boolean` there.
  sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef/d;/^#endif/d}' "$WORK/build/jpeg/jconfig.h"
  cmake_install "$WORK/build/jpeg"
  # JUCE includes jpeglib.h with JPEG_INTERNALS, which wants the internal header too.
  cp "$src/jpegint.h" "$PREFIX/include/"
}

build_freetype() {
  local src; src="$(fetch freetype "$FREETYPE_VERSION")"
  cmake_build "$src" "$WORK/build/freetype" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON \
              -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
              -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT=/usr/x86_64-w64-mingw32
  cmake_install "$WORK/build/freetype"
}

build_libusb() {
  local src; src="$(fetch libusb-1.0 "$LIBUSB_VERSION")"
  local build="$WORK/build/libusb"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "$src/configure" --host=x86_64-w64-mingw32 --prefix="$PREFIX" \
       --enable-static --disable-shared --disable-examples-build --disable-tests-build \
       CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix >>"$LOG" 2>&1 \
   && make -j"$JOBS" >>"$LOG" 2>&1 && make install >>"$LOG" 2>&1)
}

build_hidapi() {
  local src; src="$(fetch_upstream hidapi "$HIDAPI_VERSION" "$HIDAPI_SUITE")"
  patch -d "$src" -p1 -N -r - <"$HERE/hidapi-close-waits.patch" >>"$LOG" 2>&1
  cmake_build "$src" "$WORK/build/hidapi" -DBUILD_SHARED_LIBS=OFF -DHIDAPI_BUILD_HIDTEST=OFF
  cmake_install "$WORK/build/hidapi"
}

# Debian's source has no configure script; autogen.sh would fetch files, autoreconf does not.
build_sodium() {
  local src; src="$(fetch libsodium "$SODIUM_VERSION")"
  local build="$WORK/build/sodium"
  rm -rf "$build" && mkdir -p "$build" "$SODIUM_PREFIX/share/licences"
  (cd "$src" && autoreconf -ivf >>"$LOG" 2>&1)
  (cd "$build" && "$src/configure" --host=x86_64-w64-mingw32 --prefix="$SODIUM_PREFIX" \
       --enable-static --disable-shared CC=x86_64-w64-mingw32-gcc-posix >>"$LOG" 2>&1 \
   && make -j"$JOBS" >>"$LOG" 2>&1 && make install >>"$LOG" 2>&1)
  cp "$src/debian/copyright" "$SODIUM_PREFIX/share/licences/libsodium.txt"
}

build_gtest() {
  cmake_build /usr/src/googletest "$WORK/build/gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
              -Dgtest_disable_pthreads=OFF
  cmake_install "$WORK/build/gtest"
}

# The licences of what the programs link statically, for the zip: each source package's
# Debian copyright file, and those of the build machine's packages that the programs take in.
collect_licences() {
  local dir="$PREFIX/share/licences"
  mkdir -p "$dir"
  local package version
  for package_version in "libpng1.6 $PNG_VERSION" "libjpeg-turbo $JPEG_VERSION" \
                         "freetype $FREETYPE_VERSION" "libusb-1.0 $LIBUSB_VERSION"; do
    read -r package version <<<"$package_version"
    cp "$(fetch "$package" "$version")/debian/copyright" "$dir/$package.txt"
  done
  local hidapi; hidapi="$(fetch_upstream hidapi "$HIDAPI_VERSION" "$HIDAPI_SUITE")"
  cat "$hidapi/LICENSE.txt" "$hidapi/LICENSE-bsd.txt" > "$dir/hidapi.txt"
  cp /usr/share/doc/libz-mingw-w64/copyright "$dir/zlib.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$dir/mingw-w64-runtime.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/gcc-runtime.txt"
  cp /usr/share/doc/juce-modules-source/copyright "$dir/juce.txt"
}

mkdir -p "$PREFIX" "$SODIUM_PREFIX" "$WORK"
: > "$LOG"
trap 'log "failed; the last lines of $LOG:"; tail -n 30 "$LOG" >&2' ERR
step png build_png
step jpeg build_jpeg
step freetype build_freetype
step libusb build_libusb
step hidapi build_hidapi
step gtest build_gtest
step licences collect_licences
step sodium build_sodium "$SODIUM_PREFIX"
echo "$PREFIX;$SODIUM_PREFIX"
