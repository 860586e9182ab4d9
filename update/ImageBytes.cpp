/*
 * Holds a block of bytes in one of two stores, chosen by size in allocate, and keeps a
 * fill-then-seal order: the sealed flag decides whether writable() or data() answers, never both.
 */
#include "update/ImageBytes.h"

#include <new>

ImageBytes::ImageBytes (juce::int64 byteCount) : size (byteCount) {}
ImageBytes::~ImageBytes() = default;

std::unique_ptr<ImageBytes> ImageBytes::allocate (juce::int64 size)
{
    if (size < 0)
        return nullptr;

    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<ImageBytes> bytes (new ImageBytes (size));

    if (size > heldInHeapUpTo)
    {
        bytes->sealedCopy = std::make_unique<SealedCopy> (size);
        return bytes->sealedCopy->isAllocated() ? std::move (bytes) : nullptr;
    }

    // One byte at least, so that an empty file has storage too.
    bytes->heap.allocate (static_cast<size_t> (juce::jmax<juce::int64> (1, size)), false);
    return bytes->heap != nullptr ? std::move (bytes) : nullptr;
}

std::uint8_t* ImageBytes::writable() noexcept
{
    if (sealed)
        return nullptr;

    return sealedCopy != nullptr ? sealedCopy->writable() : heap.get();
}

bool ImageBytes::seal()
{
    if (sealed)
        return data() != nullptr;

    // Set before the copy is sealed: if that fails, writable() still stays null from here on.
    sealed = true;
    return sealedCopy == nullptr || sealedCopy->seal();
}

const std::uint8_t* ImageBytes::data() const noexcept
{
    if (! sealed)
        return nullptr;

    return sealedCopy != nullptr ? sealedCopy->data() : heap.get();
}
