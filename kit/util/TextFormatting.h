#pragma once

#include <juce_core/juce_core.h>

/** Numbers as display texts. Plain functions without state, safe on any thread. */

/// The lowest `numBits` bits of `value` as 0 and 1 digits, most significant first, in groups
/// of four separated by one space: 0xA5 with 8 bits gives "1010 0101". `numBits` is 1 to 32;
/// 0 or less gives an empty text, more than 32 is taken as 32.
juce::String binaryText (juce::uint32 value, int numBits);

/// A size in powers of 1024 with its unit ("512 B", "1.500 KB", "50.00 KB", "200.0 KB"),
/// "too large" from 1024^10 bytes on. With `groupDigits` the plain number with a comma
/// between groups of three digits instead ("1,234,567"); 0 then gives an empty text.
juce::String byteSizeText (double bytes, bool groupDigits);

/// A size in powers of 1024 followed by the exact byte count in parentheses:
/// "512 Bytes (512)", "1.500 KB (1,536)", "1 MB (1,048,576)". Whole units drop the
/// decimals when the fraction is below 0.001.
juce::String sizeTextWithByteCount (double bytes);
