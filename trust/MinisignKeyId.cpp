/*
 * Folds the bytes from last to first, so that byte 0 ends up lowest.
 */
#include "trust/MinisignKeyId.h"

juce::String MinisignKeyId::toString() const
{
    std::uint64_t value = 0;

    for (size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];

    return juce::String::toHexString (static_cast<juce::int64> (value)).toUpperCase().paddedLeft ('0', 16);
}
