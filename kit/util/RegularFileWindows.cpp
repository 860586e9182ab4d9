#include "kit/util/RegularFile.h"

#include <windows.h>

namespace
{

juce::String errorText (DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = text != nullptr ? juce::String (text).trim() : "error " + juce::String (static_cast<int> (error));
    LocalFree (text);
    return message;
}

/// What a handle that is not a file on a disk is, as RegularFile::getProblem says it; empty for a file.
juce::String kindProblem (HANDLE handle)
{
    switch (GetFileType (handle))
    {
        case FILE_TYPE_DISK:  break;
        case FILE_TYPE_PIPE:  return "it is a named pipe, not a file";
        case FILE_TYPE_CHAR:  return "it is a device (such as NUL, CON or a serial port), not a file";
        default:              return "it is not a regular file";
    }

    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileInformationByHandle (handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "it is a folder";

    return {};
}

HANDLE openForQuery (const juce::File& file)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; opening never waits for a pipe's server.
    return CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

RegularFile RegularFile::open (const juce::File& file)
{
    RegularFile result;

    const auto refuse = [&result] (const juce::String& why)
    {
        result.state = State::refused;
        result.problem = why;
        return std::move (result);
    };

    if (file.isDirectory())
        return refuse ("it is a folder");

    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();

        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        {
            if (file.isSymbolicLink())
                return refuse ("it is a link to nothing (" + file.getLinkedTarget().getFullPathName() + ")");

            result.problem = "it does not exist";
            return result;
        }

        if (error == ERROR_PIPE_BUSY)
            return refuse ("it is a named pipe, not a file");

        return refuse (errorText (error));
    }

    result.handle = reinterpret_cast<std::intptr_t> (handle);

    if (const auto why = kindProblem (handle); why.isNotEmpty())
        return refuse (why);

    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER length {};

    if (! GetFileInformationByHandle (handle, &info) || ! GetFileSizeEx (handle, &length))
        return refuse (errorText (GetLastError()));

    result.state = State::open;
    result.size = static_cast<juce::int64> (length.QuadPart);
    result.identity = { static_cast<std::uint64_t> (info.dwVolumeSerialNumber),
                        (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
    return result;
}

void RegularFile::close() noexcept
{
    if (handle != -1)
        CloseHandle (reinterpret_cast<HANDLE> (handle));

    handle = -1;
}

juce::int64 RegularFile::read (void* into, std::size_t bytes)
{
    if (! isOpen())
        return -1;

    DWORD count = 0;
    const auto piece = static_cast<DWORD> (juce::jmin (bytes, static_cast<std::size_t> (1 << 30)));

    if (! ReadFile (reinterpret_cast<HANDLE> (handle), into, piece, &count, nullptr))
    {
        problem = "reading it failed: " + errorText (GetLastError());
        return -1;
    }

    return static_cast<juce::int64> (count);
}

std::optional<RegularFile::Identity> RegularFile::identityOf (const juce::File& file)
{
    const auto handle = openForQuery (file);

    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);

    if (! known)
        return std::nullopt;

    return Identity { static_cast<std::uint64_t> (info.dwVolumeSerialNumber),
                      (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
}

juce::String RegularFile::whyNotRegular (const juce::File& file)
{
    if (file.isSymbolicLink())
        return "it is a symbolic link";

    const auto handle = openForQuery (file);

    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_PIPE_BUSY ? juce::String ("it is a named pipe, not a file") : juce::String();

    const auto why = kindProblem (handle);
    CloseHandle (handle);
    return why;
}

juce::String RegularFile::whyNotRegular (std::intptr_t openHandle)
{
    return kindProblem (reinterpret_cast<HANDLE> (openHandle));
}
