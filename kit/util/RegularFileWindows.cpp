/*
 * Does the same work as a RegularFile on Linux, with Win32 handles: open by name, classify, read
 * at an offset, identify. openByName asks for the folder attribute, opens, and lets kindOf judge
 * the handle before it records size and identity and sets State::open. The queries by juce::File
 * go through openForQuery instead, whose handle they must close themselves. Failures become
 * phrases through errorText, so each error code has to be fetched before another system call
 * replaces it.
 */
#include "kit/util/RegularFile.h"

#include <windows.h>

namespace
{

juce::String errorText (DWORD error)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `text`, hence the cast of a pointer to a pointer; LocalFree releases it. IGNORE_INSERTS
    // leaves placeholders such as %1 alone, as there are no arguments for them. Without a system
    // text, code 5 would read "error 5".
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = text != nullptr ? juce::String (text).trim() : "error " + juce::String (static_cast<int> (error));
    LocalFree (text);
    return message;
}

/// What a handle that is not a file on a disk is, as RegularFile::getProblem says it (an empty
/// phrase for a file), and its Reason.
struct HandleKind
{
    RegularFile::Reason reason = RegularFile::Reason::none;
    juce::String problem;
};

// Tells files from pipes and devices by the handle's type, then folders from files by the
// attributes, since both of those are of the disk type. A failed attribute query counts as a file
// here; openByName repeats the query and refuses on failure.
HandleKind kindOf (HANDLE handle)
{
    switch (GetFileType (handle))
    {
        case FILE_TYPE_DISK:  break;
        case FILE_TYPE_PIPE:  return { RegularFile::Reason::notRegular, "it is a named pipe, not a file" };
        case FILE_TYPE_CHAR:  return { RegularFile::Reason::notRegular, "it is a device (such as NUL, CON or a serial port), not a file" };
        default:              return { RegularFile::Reason::notRegular, "it is not a regular file" };
    }

    BY_HANDLE_FILE_INFORMATION info {};

    if (GetFileInformationByHandle (handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return { RegularFile::Reason::folder, "it is a folder" };

    return {};
}

// Asks for no access rights (0), which is enough to query type and identity and works even where
// reading would be denied. The caller owns the handle.
HANDLE openForQuery (const juce::File& file)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; opening never waits for a pipe's server.
    return CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

RegularFile RegularFile::openByName (const juce::String& path)
{
    RegularFile result;
    const auto wide = path.toWideCharPointer();
    const auto attributes = GetFileAttributesW (wide);

    // Asked beforehand because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS fails on a folder
    // with an access error, which would hide the real reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return result.refuse (Reason::folder, "it is a folder");

    // Opening never waits for a pipe's server: a busy pipe fails at once.
    const auto handle = CreateFileW (wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();

        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        {
            // CreateFileW follows links, so a link whose target is gone also reports "not found";
            // the link itself has to be looked for.
            if (path.isNotEmpty() && juce::File (path).isSymbolicLink())
                return result.refuse (Reason::missing, "it is a link to nothing (" + juce::File (path).getLinkedTarget().getFullPathName() + ")");

            result.problem = "it does not exist";
            return result;
        }

        // This error arises only for pipes, so it settles the kind without a handle to ask.
        if (error == ERROR_PIPE_BUSY)
            return result.refuse (Reason::notRegular, "it is a named pipe, not a file");

        return result.refuse (Reason::cannotOpen, errorText (error));
    }

    // Stored before the checks, so that the result holds the handle if one of them refuses it.
    result.handle = reinterpret_cast<std::intptr_t> (handle);

    if (const auto kind = kindOf (handle); kind.problem.isNotEmpty())
        return result.refuse (kind.reason, kind.problem);

    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER length {};

    if (! GetFileInformationByHandle (handle, &info) || ! GetFileSizeEx (handle, &length))
        return result.refuse (Reason::cannotOpen, errorText (GetLastError()));

    result.state = State::open;
    result.reason = Reason::none;
    result.size = static_cast<juce::int64> (length.QuadPart);
    // The two 32-bit halves of the index form one number: high 1 and low 2 give 4294967298.
    result.identity = { static_cast<std::uint64_t> (info.dwVolumeSerialNumber),
                        (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
    return result;
}

void RegularFile::close() noexcept
{
    // -1 is INVALID_HANDLE_VALUE as an integer, the mark for no handle; setting it again below
    // makes a second close harmless.
    if (handle != -1)
        CloseHandle (reinterpret_cast<HANDLE> (handle));

    handle = -1;
}

juce::int64 RegularFile::readOnce (juce::int64 offset, void* into, std::size_t bytes)
{
    if (! isOpen())
        return -1;

    // On a handle opened for synchronous use, OVERLAPPED merely carries the read position, split
    // into two 32-bit halves. Offset 5368709120 (5 GiB) becomes OffsetHigh 1 and Offset
    // 1073741824.
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD> (offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD> (offset >> 32);
    DWORD count = 0;
    // ReadFile counts in 32 bits: a request of exactly 4 GiB would be cut to 0 and look like the
    // end of the file. One call therefore reads 1 GiB at most, and the caller must go on from the
    // returned count.
    const auto piece = static_cast<DWORD> (juce::jmin (bytes, static_cast<std::size_t> (1 << 30)));

    if (! ReadFile (reinterpret_cast<HANDLE> (handle), into, piece, &count, &at))
    {
        const auto error = GetLastError();

        // A read that starts at or beyond the end fails with this code when a position is given; 0
        // makes it the same plain end as on Linux.
        if (error == ERROR_HANDLE_EOF)
            return 0;

        problem = "reading it failed: " + errorText (error);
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
    // Must come first, because openForQuery follows the link and would describe its target.
    if (file.isSymbolicLink())
        return "it is a symbolic link";

    const auto handle = openForQuery (file);

    // Other failures, a missing file among them, give an empty phrase, so empty does not prove
    // that the file exists.
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_PIPE_BUSY ? juce::String ("it is a named pipe, not a file") : juce::String();

    const auto kind = kindOf (handle);
    CloseHandle (handle);
    return kind.problem;
}

juce::String RegularFile::whyNotRegular (std::intptr_t openHandle)
{
    // Only looks at the handle; it stays open and remains the caller's.
    return kindOf (reinterpret_cast<HANDLE> (openHandle)).problem;
}
