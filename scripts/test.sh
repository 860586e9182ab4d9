#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
# SANITIZE=asan builds and runs the suite with AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh"

extra=()
case "${SANITIZE:-}" in
  asan) BUILD_DIR="$ROOT/build-asan"; extra+=(-DDU_SANITIZE=ON -DDU_BENCH=OFF)
        export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  tsan) BUILD_DIR="$ROOT/build-tsan"; extra+=(-DDU_TSAN=ON -DDU_BENCH=OFF)
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp" ;;
  "") ;;
  *) echo "unknown SANITIZE=$SANITIZE (asan or tsan)"; exit 2 ;;
esac

configure "$BUILD_DIR" "${extra[@]}"
build "$BUILD_DIR"
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure ${CTEST_ARGS:-}
