#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/// Memory outside the heap for a large image's bytes, that no other program can change: filled
/// once through writable(), then sealed, after which it is read-only for this process too.
///
/// Linux (SealedCopyLinux.cpp): a memfd, sealed against writing, shrinking and growing once
/// filled, and mapped read-only. Windows (SealedCopyWindows.cpp): an unnamed section backed by
/// the paging file, of which only a read-only view and a read-only handle are kept.
///
/// Either is memory the system may page out, not a file any other program can open by name.
/// Filled on one thread; read on any thread once sealed.
class SealedCopy final
{
public:
    explicit SealedCopy (juce::int64 size);
    ~SealedCopy();

    /// The memory could be had.
    bool isAllocated() const noexcept;

    /// Where the bytes are filled in; null once sealed.
    std::uint8_t* writable() noexcept;

    /// Makes the copy read-only for good; false (and no data) when the system refused.
    bool seal();

    /// The bytes once sealed; null before.
    const std::uint8_t* data() const noexcept;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;

    JUCE_DECLARE_NON_COPYABLE (SealedCopy)
};
