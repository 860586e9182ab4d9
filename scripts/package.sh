#!/usr/bin/env bash
# Installs what is missing, builds the release and writes the Debian package into dist/
# (device-updater_<version>_<architecture>.deb, replacing an older one there).
# BUILD_DIR (default build-release) and BUILD_TYPE (default: the folder's own, else Release)
# choose the build folder; BUILD_DIR=build packages the folder scripts/test.sh built.
set -euo pipefail
given_build_dir="${BUILD_DIR:-}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh" --packaging

extra=()
if [ -n "$given_build_dir" ]; then
  BUILD_DIR="$(realpath -m "$given_build_dir")"
else
  BUILD_DIR="$ROOT/build-release"
  extra+=(-DDU_TESTS=OFF -DDU_BENCH=OFF)
fi

if [ -z "${BUILD_TYPE:-}" ]; then
  BUILD_TYPE=$(grep -oP 'CMAKE_BUILD_TYPE:STRING=\K.+' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || echo Release)
fi
export BUILD_TYPE

configure "$BUILD_DIR" "${extra[@]}"
build "$BUILD_DIR"

rm -rf "$BUILD_DIR/packages"
(cd "$BUILD_DIR" && cpack --config CPackConfig.cmake)

mkdir -p "$ROOT/dist"
rm -f "$ROOT"/dist/device-updater_*.deb
cp "$BUILD_DIR"/packages/device-updater_*.deb "$ROOT/dist/"
ls "$ROOT"/dist/device-updater_*.deb
