#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/// A juce::String holding exactly these bytes, valid UTF-8 or not (as a string built from
/// device data may).
inline juce::String rawBytes (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}
