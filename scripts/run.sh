#!/usr/bin/env bash
# Installs what is missing, builds, and starts Device Updater.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh"
configure_and_build "$BUILD_DIR" -DDU_TESTS=OFF -DDU_BENCH=OFF
exec "$BUILD_DIR/DeviceUpdater_artefacts/$(grep -oP 'CMAKE_BUILD_TYPE:STRING=\K.*' "$BUILD_DIR/CMakeCache.txt")/Device Updater"
