#include "station/StationLogFile.h"

#include "kit/util/RegularFile.h"

#include <windows.h>

#include <algorithm>

namespace
{

juce::String systemError()
{
    const auto code = ::GetLastError();
    wchar_t* text = nullptr;

    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = length > 0 && text != nullptr ? juce::String (text).trim() : "system error " + juce::String ((int) code);

    if (text != nullptr)
        ::LocalFree (text);

    return message;
}

/// Holds the exclusive lock of the whole file (beyond its end too) while it lives.
class FileLock final
{
public:
    explicit FileLock (HANDLE file) : handle (file)
    {
        locked = ::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    }

    ~FileLock()
    {
        if (locked)
            ::UnlockFileEx (handle, 0, MAXDWORD, MAXDWORD, &whole);
    }

    bool isLocked() const noexcept   { return locked; }

private:
    HANDLE handle;
    OVERLAPPED whole {};
    bool locked = false;
};

/// All of `text` at the end of the file: with append access only, every write goes there.
bool writeAll (HANDLE file, const std::string& text)
{
    std::size_t done = 0;

    while (done < text.size())
    {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD> (std::min<std::size_t> (text.size() - done, 1u << 30));

        if (! ::WriteFile (file, text.data() + done, chunk, &written, nullptr) || written == 0)
            return false;

        done += written;
    }

    return true;
}

} // namespace

StationLogFile::~StationLogFile()
{
    if (isOpen())
        ::CloseHandle (reinterpret_cast<HANDLE> (handle));
}

juce::Result StationLogFile::open (const std::string& header)
{
    if (isOpen())
        return juce::Result::ok();

    // Read access (which LockFileEx and the size ask for) and append access, no plain writing:
    // every write lands at the end of the file as it is then.
    const auto opened = ::CreateFileW (file.getFullPathName().toWideCharPointer(),
                                      GENERIC_READ | FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (opened == INVALID_HANDLE_VALUE)
        return failure (systemError());

    if (const auto why = RegularFile::whyNotRegular (reinterpret_cast<std::intptr_t> (opened)); why.isNotEmpty())
    {
        ::CloseHandle (opened);
        return failure (why);
    }

    handle = reinterpret_cast<std::intptr_t> (opened);
    const FileLock lock (opened);

    if (! lock.isLocked())
        return failure (systemError());

    LARGE_INTEGER size {};

    if (! ::GetFileSizeEx (opened, &size))
        return failure (systemError());

    if (size.QuadPart == 0 && ! writeAll (opened, header))
        return failure (systemError());

    return juce::Result::ok();
}

juce::Result StationLogFile::append (const std::string& line)
{
    if (! isOpen())
        return failure ("it is not open");

    const auto opened = reinterpret_cast<HANDLE> (handle);
    const FileLock lock (opened);
    LARGE_INTEGER before {};

    if (! lock.isLocked() || ! ::GetFileSizeEx (opened, &before))
        return failure (systemError());

    if (writeAll (opened, cutLine ? "\n" + line : line))
    {
        cutLine = false;
        return juce::Result::ok();
    }

    // Disk full, or a quota: what went out of the line is taken back, so the file holds whole
    // lines only. The handle may only append; a second one of the same open file may write.
    const auto reason = systemError();
    const auto writer = ::ReOpenFile (opened, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    bool truncated = false;

    if (writer != INVALID_HANDLE_VALUE)
    {
        FILE_END_OF_FILE_INFO end {};
        end.EndOfFile = before;
        truncated = ::SetFileInformationByHandle (writer, FileEndOfFileInfo, &end, sizeof (end)) != 0;
        ::CloseHandle (writer);
    }

    // When even that failed, the next line first ends the part left here.
    cutLine = ! truncated;
    return failure (reason);
}
