#!/usr/bin/env bash
# Installs what is missing, builds, and starts Device Updater.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh"
configure "$BUILD_DIR"
build "$BUILD_DIR" DeviceUpdater
exec "$(app_binary "$BUILD_DIR")"
