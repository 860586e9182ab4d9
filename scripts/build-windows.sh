#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64: installs what is missing, builds the
# third-party libraries into their cache (packaging/windows/third-party.sh), then builds
# "Device Updater.exe" and device-updater-cli.exe, each one static .exe, into build-windows/,
# and packs both with the licence into dist/: a zip and an installer (.msi,
# packaging/windows/build-msi.sh).
#   WINDOWS_TESTS=ON   also builds the tests (scripts/test-windows.sh does)
#   DU_SIGN_CERT, DU_SIGN_KEY   sign both programs and the MSI (packaging/windows/sign-windows.sh)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh" --windows

WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
start=$SECONDS
deps="$("$ROOT/packaging/windows/third-party.sh")"
echo "build-windows: third-party libraries ready in $((SECONDS - start)) s"

start=$SECONDS
# Release at -O2 without debugging information: the programs ship stripped, and MinGW compiles
# and links a quarter faster without it.
configure "$WINDOWS_BUILD_DIR" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/packaging/windows/mingw-w64-x86_64.cmake" \
  -DDU_WINDOWS_DEPS="$deps" \
  -DDU_TESTS="${WINDOWS_TESTS:-OFF}" -DDU_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/packaging/windows/wine-run.sh"
build "$WINDOWS_BUILD_DIR" DeviceUpdater device-updater-cli
[ "${WINDOWS_TESTS:-OFF}" = ON ] && build "$WINDOWS_BUILD_DIR"
echo "build-windows: built in $((SECONDS - start)) s"

# The zip for users: both programs (without their debugging information), the licence and
# the licences of the libraries they contain.
version="$(grep -oP '^project\(DeviceUpdater VERSION \K[0-9.]+' "$ROOT/CMakeLists.txt")"
name="device-updater-$version-windows-x64"
stage="$WINDOWS_BUILD_DIR/zip/$name"
rm -rf "$WINDOWS_BUILD_DIR/zip" && mkdir -p "$stage/licences"
x86_64-w64-mingw32-strip -o "$stage/Device Updater.exe" "$(app_binary "$WINDOWS_BUILD_DIR").exe"
x86_64-w64-mingw32-strip -o "$stage/device-updater-cli.exe" "$WINDOWS_BUILD_DIR/device-updater-cli.exe"
cp "$ROOT/LICENSE" "$stage/LICENSE.txt"
IFS=';' read -ra dep_prefixes <<<"$deps"
for prefix in "${dep_prefixes[@]}"; do
  cp "$prefix/share/licences/"* "$stage/licences/"
done
cp "$ROOT/packaging/windows/README.txt" "$stage/README.txt"
if [ -n "${DU_SIGN_CERT:-}" ]; then
  "$ROOT/packaging/windows/sign-windows.sh" "$stage/Device Updater.exe" "$stage/device-updater-cli.exe"
fi
mkdir -p "$ROOT/dist"
rm -f "$ROOT/dist/$name.zip"
(cd "$WINDOWS_BUILD_DIR/zip" && zip -q -r -X "$ROOT/dist/$name.zip" "$name")
echo "build-windows: dist/$name.zip"

# The installer of the same files.
"$ROOT/packaging/windows/build-msi.sh" "$stage" "$version" "$ROOT/dist/$name.msi"
echo "build-windows: dist/$name.msi"
