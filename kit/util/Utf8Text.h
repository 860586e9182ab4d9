#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/// Where bytes stop being well-formed UTF-8: the offset of the first ill-formed sequence (a
/// stray continuation byte, a sequence cut short, an overlong form, an encoded surrogate, a
/// value past U+10FFFF), or -1 when all of them are UTF-8.
juce::int64 firstInvalidUtf8 (const void* bytes, std::size_t size);
