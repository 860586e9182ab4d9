#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/// The firmware image file, opened by its name for the one read that checks it. The open never
/// blocks (a FIFO or a device node given as the image is refused, never waited on), only a
/// regular file is read, and never more than the size it had when it was opened: a file that
/// grows meanwhile gives no more, and one that shrinks gives a read that fails.
///
/// One form per platform (ImageFileLinux.cpp, ImageFileWindows.cpp). Any thread; one user at
/// a time.
class ImageFile final
{
public:
    enum class Problem
    {
        none,
        missing,       ///< no such file
        folder,        ///< a folder
        notRegular,    ///< a FIFO, socket or device node: not a file that holds an image
        cannotOpen,    ///< it exists but cannot be opened (permissions)
        tooLarge       ///< larger than maxSize: no image's header can reach past that
    };

    /// The header's offsets and sizes are 32-bit: no part of an image lies past 4 GiB.
    static constexpr juce::int64 maxSize = juce::int64 (1) << 32;

    explicit ImageFile (const juce::String& path);
    ~ImageFile();

    bool isOpen() const noexcept              { return problem == Problem::none; }
    Problem getProblem() const noexcept       { return problem; }

    /// The size when it was opened: the most any read gives.
    juce::int64 getSize() const noexcept      { return size; }

    /// Reads up to `count` bytes at `offset` (within getSize()); the number read (short only
    /// at the end of the file), or -1 when the read failed.
    juce::int64 readAt (juce::int64 offset, void* dest, juce::int64 count);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    Problem problem = Problem::missing;
    juce::int64 size = 0;

    JUCE_DECLARE_NON_COPYABLE (ImageFile)
};
