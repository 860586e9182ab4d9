/*
 * Holds the bytes in an unnamed section that is first mapped for writing and then only for
 * reading. The constructor makes the section and the writable view, the caller fills it, and
 * seal() replaces both the view and the handle by read-only ones. Parts owns the handle and the
 * views and releases those that are set.
 */
#include "update/SealedCopy.h"

#include <windows.h>

struct SealedCopy::Parts
{
    HANDLE section = nullptr;
    void* writable = nullptr;
    void* readable = nullptr;
    SIZE_T size = 0;

    ~Parts()
    {
        if (writable != nullptr)
            UnmapViewOfFile (writable);

        if (readable != nullptr)
            UnmapViewOfFile (readable);

        if (section != nullptr)
            CloseHandle (section);
    }
};

SealedCopy::SealedCopy (juce::int64 size) : parts (std::make_unique<Parts>())
{
    if (size <= 0)
        return;

    parts->size = static_cast<SIZE_T> (size);

    // No name: no other program can open it; backed by the paging file, not by a file on disk.
    parts->section = CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                         static_cast<DWORD> (static_cast<juce::uint64> (size) >> 32),
                                         static_cast<DWORD> (static_cast<juce::uint64> (size) & 0xffffffff), nullptr);

    if (parts->section != nullptr)
        parts->writable = MapViewOfFile (parts->section, FILE_MAP_WRITE, 0, 0, parts->size);
}

SealedCopy::~SealedCopy() = default;

bool SealedCopy::isAllocated() const noexcept
{
    return parts->writable != nullptr || parts->readable != nullptr;
}

std::uint8_t* SealedCopy::writable() noexcept
{
    return static_cast<std::uint8_t*> (parts->writable);
}

bool SealedCopy::seal()
{
    if (parts->writable == nullptr)
        return false;

    // Only a read-only handle and view are kept: nothing here can map it writable again.
    HANDLE readOnly = nullptr;
    const auto self = GetCurrentProcess();

    // The read-only handle is had before anything is given up. If this is refused, the writable
    // view stays as it was and data() stays null.
    if (! DuplicateHandle (self, parts->section, self, &readOnly, FILE_MAP_READ, FALSE, 0))
        return false;

    UnmapViewOfFile (std::exchange (parts->writable, nullptr));
    // Closes the handle that had write access and keeps the duplicate in its place. One handle
    // stays open throughout, so the section and its bytes outlive the moment when no view is
    // mapped.
    CloseHandle (std::exchange (parts->section, readOnly));
    parts->readable = MapViewOfFile (parts->section, FILE_MAP_READ, 0, 0, parts->size);
    return parts->readable != nullptr;
}

const std::uint8_t* SealedCopy::data() const noexcept
{
    return static_cast<const std::uint8_t*> (parts->readable);
}
