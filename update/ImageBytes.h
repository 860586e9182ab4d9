#pragma once

#include "update/SealedCopy.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/// The bytes of an image file exactly as its one read found them, which every update of it
/// writes from. Filled once, then sealed; immutable afterwards and shared read-only (by
/// std::shared_ptr<const ImageBytes>) between the image and every write thread.
///
/// An image up to heldInHeapUpTo is held in the heap; a larger one in a SealedCopy, memory no
/// other program can change (and the heap stays small). Filled on one thread; read on any
/// thread once sealed.
class ImageBytes final
{
public:
    static constexpr juce::int64 heldInHeapUpTo = 64 * 1024 * 1024;

    /// Room for `size` bytes; null when the memory cannot be had.
    static std::unique_ptr<ImageBytes> allocate (juce::int64 size);

    ~ImageBytes();

    /// Where the bytes are filled in; null once sealed.
    std::uint8_t* writable() noexcept;

    /// Makes the bytes read-only; false when that failed (then there are none).
    bool seal();

    /// The bytes, once sealed (null before).
    const std::uint8_t* data() const noexcept;
    juce::int64 getSize() const noexcept             { return size; }

    /// Held outside the heap, in a SealedCopy.
    bool isSealedCopy() const noexcept               { return sealedCopy != nullptr; }

private:
    explicit ImageBytes (juce::int64 size);

    juce::int64 size = 0;
    bool sealed = false;
    juce::HeapBlock<std::uint8_t> heap;
    std::unique_ptr<SealedCopy> sealedCopy;

    JUCE_DECLARE_NON_COPYABLE (ImageBytes)
};
