# Shared by the README's commands: the build folder, configuring and building.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# configure BUILD_DIR [extra cmake args...]
# DU_UNITY_BUILD=ON compiles the program's sources in groups: whole builds (CI) take a third of
# the time, while an edit recompiles its whole group.
configure() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DDU_UNITY_BUILD="${DU_UNITY_BUILD:-OFF}" "$@"
}

# build BUILD_DIR [targets...]   (all targets when none are named)
build() {
  local dir="$1"; shift
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
}

# The app binary of a configured build folder.
app_binary() {
  local config
  config=$(grep -oP 'CMAKE_BUILD_TYPE:STRING=\K.*' "$1/CMakeCache.txt")
  echo "$1/DeviceUpdater_artefacts/$config/Device Updater"
}
