#pragma once

#include <juce_core/juce_core.h>

/// Font files the tests read: the CJK font the set-up installs (Debian's fonts-wqy-microhei), a
/// collection of two faces, and a Latin-only font that comes with the desktop libraries the build
/// needs.
namespace fontfiles
{
inline const juce::File collection ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
inline const juce::File latinOnly ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}
