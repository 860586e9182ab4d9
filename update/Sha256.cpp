#include "update/Sha256.h"

// The parts of every platform's form; the hashing itself is in Sha256Linux.cpp and
// Sha256Windows.cpp.

juce::String Sha256::of (const void* data, size_t size)
{
    Sha256 hash;
    hash.add (data, size);
    return hash.finish();
}

juce::String Sha256::ofStream (juce::InputStream& in, juce::int64 count)
{
    Sha256 hash;
    juce::HeapBlock<char> buffer (65536);

    for (auto left = count; left > 0;)
    {
        const auto wanted = static_cast<int> (juce::jmin<juce::int64> (left, 65536));

        if (in.read (buffer, wanted) != wanted)
            return {};

        hash.add (buffer, static_cast<size_t> (wanted));
        left -= wanted;
    }

    return hash.finish();
}
