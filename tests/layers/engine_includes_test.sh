#!/usr/bin/env bash
# The engine (device/, update/, trust/, station/) includes nothing from the layers above it: no window, look,
# application or console code, and no JUCE module that draws, plays sound or keeps UI state.
#   engine_includes_test.sh SOURCE_DIR
set -euo pipefail

cd "$1"
[ -d device ] && [ -d update ] && [ -d trust ] && [ -d station ] || { echo "no device/, update/, trust/ or station/ under $1" >&2; exit 1; }
above='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](ui|style|app|cli|kit/widgets)/'
gui_modules='^[[:space:]]*#[[:space:]]*include[[:space:]]*<juce_(graphics|gui_[a-z]+|audio_[a-z]+|data_structures|opengl)/'
gui_utilities='^[[:space:]]*#[[:space:]]*include[[:space:]]*"kit/util/(Translation|SystemTypefaceGlyphs|AudioFileConverter)\.h"'

status=0

for pattern in "$above" "$gui_modules" "$gui_utilities"; do
  if grep -rEn --include='*.h' --include='*.cpp' "$pattern" device update trust station; then
    status=1
  fi
done

if [ "$status" -ne 0 ]; then
  echo "the engine includes the files above from a layer above it; move what it needs down" >&2
  echo "into the engine or the kit (ARCHITECTURE.md)" >&2
  exit 1
fi

echo "device/, update/, trust/ and station/ include nothing from the layers above"
