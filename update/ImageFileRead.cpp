#include "update/ImageFileRead.h"

#include "update/Sha256.h"

#include <vector>

namespace
{

/// The part of the chunk [chunkStart, chunkStart + chunkSize) that lies in `area`, as
/// [first, end) offsets into the chunk; first == end when none does.
std::pair<juce::int64, juce::int64> overlap (const ImageFileRead::Area& area, juce::int64 chunkStart, juce::int64 chunkSize)
{
    if (area.offset < 0 || area.size <= 0)
        return { 0, 0 };

    const auto first = juce::jmax (area.offset, chunkStart);
    const auto end = juce::jmin (area.offset + area.size, chunkStart + chunkSize);
    return first < end ? std::make_pair (first - chunkStart, end - chunkStart) : std::make_pair (juce::int64 (0), juce::int64 (0));
}

/// Appends to `copy` what the chunk holds of `area` (areas are read front to back, so the
/// copy grows in order).
void copyArea (const ImageFileRead::Area& area, const char* chunk, juce::int64 chunkStart, juce::int64 chunkSize,
               juce::MemoryBlock& copy)
{
    const auto [first, end] = overlap ({ area.offset, juce::jmin (area.size, ImageFileRead::maxCopiedBytes) }, chunkStart, chunkSize);

    if (end > first)
        copy.append (chunk + first, static_cast<size_t> (end - first));
}

} // namespace

ImageFileRead::Result ImageFileRead::of (const juce::String& path, const Areas& areas)
{
    Result result;
    juce::FileInputStream in { juce::File (path) };

    if (path.isEmpty() || ! in.openedOk())
        return result;

    Blake2b512 file;
    Sha256 sent;
    juce::int64 sentFed = 0;
    std::vector<char> chunk (1 << 16);
    juce::int64 position = 0;

    for (;;)
    {
        const auto got = in.read (chunk.data(), static_cast<int> (chunk.size()));

        if (got < 0)
            return result;

        if (got == 0)
            break;

        file.add (chunk.data(), static_cast<size_t> (got));
        copyArea (areas.header, chunk.data(), position, got, result.header);
        copyArea (areas.notes, chunk.data(), position, got, result.notes);
        copyArea (areas.postUpdateBlock, chunk.data(), position, got, result.postUpdateBlock);

        const auto [first, end] = overlap (areas.sentBytes, position, got);

        if (end > first)
        {
            sent.add (chunk.data() + first, static_cast<size_t> (end - first));
            sentFed += end - first;
        }

        position += got;
    }

    // A read error looks like an early end: only a read that reached the file's length counts.
    if (position != in.getTotalLength())
        return result;

    result.fileDigest = file.finish();

    if (areas.sentBytes.size > 0 && sentFed == areas.sentBytes.size)
        result.sentBytesDigest = sent.finish();

    return result;
}
