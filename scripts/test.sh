#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
# SANITIZE=asan builds and runs the suite with AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$ROOT/scripts/setup.sh"

extra=()
# The sanitizer builds build what their tests run: the test programs (which bring the console
# program and the simulated device with them) and, for the whole suite, the window program.
# They keep line tables only (-g1): a report still names the file and line of every frame.
# AddressSanitizer's build is not optimised (-O0: it compiles in half the time of -O1, and its
# suite runs as fast); ThreadSanitizer's keeps -O1 for the programs' code.
targets=()
line_tables_at() { extra+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG"); }
case "${SANITIZE:-}" in
  asan) BUILD_DIR="$ROOT/build-asan"; extra+=(-DDU_SANITIZE=ON -DDU_BENCH=OFF); line_tables_at -O0
        targets=(DeviceUpdaterTests DeviceUpdaterMockdevTests DeviceUpdater)
        export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  tsan) BUILD_DIR="$ROOT/build-tsan"; extra+=(-DDU_TSAN=ON -DDU_BENCH=OFF); line_tables_at -O1
        targets=(DeviceUpdaterTests DeviceUpdaterMockdevTests)
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp" ;;
  "") ;;
  *) echo "unknown SANITIZE=$SANITIZE (asan or tsan)"; exit 2 ;;
esac

start=$SECONDS
configure "$BUILD_DIR" "${extra[@]}"
build "$BUILD_DIR" "${targets[@]}"
echo "test: $(basename "$BUILD_DIR") configured and built in $((SECONDS - start)) s"

# The tests run side by side, one per core: each test process has its own runtime folder,
# device locks and (where it keeps settings) home; the two that start the window program and
# look for its window on the shared display run alone. The display is never reset: by default
# the X server resets when its last client leaves, and a window started just then finds no
# display.
start=$SECONDS
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" ${CTEST_ARGS:-}
echo "test: $(basename "$BUILD_DIR") tests ran in $((SECONDS - start)) s"
