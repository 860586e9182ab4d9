/*
 * Opens an image file on Windows and reads from it at given offsets. The constructor does all the
 * judging: it leaves either an open handle with the size, or a problem and no handle. readAt()
 * then carries the offset in each call, so it doesn't depend on where an earlier read ended. The
 * size taken at opening bounds the later reads.
 */
#include "update/ImageFile.h"

#include <windows.h>

struct ImageFile::Handle
{
    HANDLE file = INVALID_HANDLE_VALUE;

    ~Handle()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle (file);
    }
};

ImageFile::ImageFile (const juce::String& path) : handle (std::make_unique<Handle>())
{
    if (path.isEmpty())
        return;

    const auto wide = path.toWideCharPointer();
    const auto attributes = GetFileAttributesW (wide);

    // CreateFileW without FILE_FLAG_BACKUP_SEMANTICS refuses a folder with an access error, which
    // would be told as cannotOpen; asking for the attributes first lets it be told as a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        problem = Problem::folder;
        return;
    }

    // CreateFile never waits for a pipe's other end: a busy pipe fails at once.
    handle->file = CreateFileW (wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);

    if (handle->file == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();
        problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Problem::missing
                : error == ERROR_PIPE_BUSY                                     ? Problem::notRegular
                                                                               : Problem::cannotOpen;
        return;
    }

    // What was opened is what is looked at: a pipe, console or device is not an image.
    LARGE_INTEGER length {};
    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileType (handle->file) != FILE_TYPE_DISK)
        problem = Problem::notRegular;
    else if (! GetFileInformationByHandle (handle->file, &info) || ! GetFileSizeEx (handle->file, &length))
        problem = Problem::cannotOpen;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        problem = Problem::folder;
    else if (length.QuadPart > maxSize)
        problem = Problem::tooLarge;
    else
    {
        problem = Problem::none;
        size = length.QuadPart;
        return;
    }

    // Each refusal above ends here. The exchange leaves the invalid value behind, so ~Handle does
    // not close the handle a second time.
    CloseHandle (std::exchange (handle->file, INVALID_HANDLE_VALUE));
}

ImageFile::~ImageFile() = default;

juce::int64 ImageFile::readAt (juce::int64 offset, void* dest, juce::int64 count)
{
    if (! isOpen() || offset < 0 || count < 0)
        return -1;

    // Cuts the request to what the file held when opened. With a size of 1000, offset 900 and
    // count 200 give 100; offset 1200 gives 0, never a negative count.
    count = juce::jmin (count, size - juce::jmin (size, offset));
    juce::int64 done = 0;

    while (done < count)
    {
        const auto position = offset + done;
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD> (position & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD> (position >> 32);
        DWORD got = 0;
        // ReadFile counts in a DWORD, so a larger request goes in steps of at most 1 GiB.
        const auto wanted = static_cast<DWORD> (juce::jmin<juce::int64> (count - done, 1 << 30));

        // The end can come sooner than the known size, as others may write to the file while it is
        // open; then the shorter count is returned, and -1 only for other errors.
        if (! ReadFile (handle->file, static_cast<char*> (dest) + done, wanted, &got, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? done : -1;

        if (got == 0)
            break;

        done += got;
    }

    return done;
}
