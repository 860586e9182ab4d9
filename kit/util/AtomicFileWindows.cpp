/*
 * Writes a file's content under a temporary name in the target's folder and then moves it onto the
 * target, so the target's name does not show half-written content. The Pending constructor checks
 * the place and creates the temporary, append fills it, and commit flushes, closes, checks the
 * place again and moves. Whatever temporary is left goes with the destructor. These steps share
 * one Platform, whose first failure sticks: append and commit then do nothing but report it.
 */
#include "kit/util/AtomicFile.h"

#include "kit/util/RegularFile.h"

#include <windows.h>
#include <sddl.h>

namespace
{

// Both "exists" codes give the same phrase as placeIsFree, so a clash reads alike whether the
// check or the system call found it.
juce::Result failure (DWORD error)
{
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return juce::Result::fail ("it exists");

    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as there are no
    // arguments to fill them.
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = text != nullptr ? juce::String (text).trim() : "error " + juce::String (static_cast<int> (error));
    LocalFree (text);
    return juce::Result::fail (message);
}

} // namespace

struct AtomicFile::Pending::Platform
{
    juce::File target;
    // Empty until a name is chosen and again after a successful move; the destructor deletes
    // whatever this names.
    juce::File temporary;
    Existing existing = Existing::keep;
    juce::Result result = juce::Result::ok();
    HANDLE handle = INVALID_HANDLE_VALUE;

    // Keeps the first failure, which is the cause of later ones, and returns false so that callers
    // can return its result directly.
    bool fail (const juce::Result& failed)
    {
        if (result.wasOk())
            result = failed;

        return false;
    }

    /// Whether Windows removes the file when its last handle closes: set while it is written,
    /// so that a program ended meanwhile (Ctrl+C, a kill) leaves nothing; cleared just before
    /// it is put in place. Best effort: a file system that cannot keeps the name until then.
    void removeOnClose (bool remove)
    {
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = remove ? TRUE : FALSE;
        SetFileInformationByHandle (handle, FileDispositionInfo, &disposition, static_cast<DWORD> (sizeof (disposition)));
    }

    // Runs at construction and again in commit, since another program may have made something at
    // the target in between. Existing::replace skips only the first test: a folder or device is
    // refused in both modes.
    bool placeIsFree()
    {
        if (existing == Existing::keep && target.exists())
            return fail (juce::Result::fail ("it exists"));

        if (const auto why = RegularFile::whyNotRegular (target); why.isNotEmpty())
            return fail (juce::Result::fail (why + ", which is never replaced"));

        return true;
    }

    // Resetting the handle makes a second call harmless: commit closes, and the destructor closes
    // again.
    void close()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);

        handle = INVALID_HANDLE_VALUE;
    }
};

AtomicFile::Pending::Pending (const juce::File& target, Access access, Existing existing)
    : platform (std::make_unique<Platform>())
{
    auto& p = *platform;
    p.target = target;
    p.existing = existing;

    if (! p.placeIsFree())
        return;

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        p.fail (juce::Result::fail ("its folder " + folder.getFullPathName() + " does not exist"));
        return;
    }

    // The same folder means the same volume, so the move is a rename and needs no copying. A
    // target "a.txt" gets a name like "a.txt.0123456789ab.tmp".
    p.temporary = folder.getChildFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp");

    // Owner only: a protected DACL that grants the file's owner and SYSTEM full access, nobody else.
    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = static_cast<DWORD> (sizeof (attributes));
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (access == Access::ownerOnly)
    {
        if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr))
        {
            p.fail (failure (GetLastError()));
            return;
        }

        attributes.lpSecurityDescriptor = descriptor;
    }

    // DELETE access is what lets removeOnClose mark the file through this handle. Share mode 0
    // keeps others from opening it while it is written, and CREATE_NEW fails rather than take over
    // a file of that name.
    p.handle = CreateFileW (p.temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE | DELETE, 0,
                            access == Access::ownerOnly ? &attributes : nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    // Read at once, because LocalFree may change the last error.
    const auto createError = GetLastError();

    if (descriptor != nullptr)
        LocalFree (descriptor);

    if (p.handle == INVALID_HANDLE_VALUE)
    {
        // Nothing was created, so the name is dropped: the destructor must not delete a file that
        // belongs to someone else.
        p.temporary = juce::File();
        p.fail (failure (createError));
        return;
    }

    p.removeOnClose (true);
}

// The handle is closed first, as its share mode would make DeleteFileW fail. The explicit delete
// matters when commit had already cleared the removal mark and then failed to move.
AtomicFile::Pending::~Pending()
{
    platform->close();

    if (platform->temporary != juce::File())
        DeleteFileW (platform->temporary.getFullPathName().toWideCharPointer());
}

juce::Result AtomicFile::Pending::status() const
{
    return platform->result;
}

bool AtomicFile::Pending::append (const void* data, size_t size)
{
    auto& p = *platform;

    if (p.result.failed())
        return false;

    size_t done = 0;

    // WriteFile counts in a DWORD, so the data goes in pieces of at most 1 MiB: 2.5 MiB takes
    // pieces of 1, 1 and 0.5. A write of zero bytes counts as a failure, or the loop would never
    // end.
    while (done < size)
    {
        DWORD written = 0;
        const auto piece = static_cast<DWORD> (juce::jmin (size - done, static_cast<size_t> (1 << 20)));

        if (! WriteFile (p.handle, static_cast<const char*> (data) + done, piece, &written, nullptr) || written == 0)
            return p.fail (failure (GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT));

        done += written;
    }

    return true;
}

juce::Result AtomicFile::Pending::commit()
{
    auto& p = *platform;

    if (p.result.failed())
        return p.result;

    // Flushed before the move, so that the target's name is not given to content still waiting in
    // the cache.
    if (! FlushFileBuffers (p.handle))
    {
        p.fail (failure (GetLastError()));
        return p.result;
    }

    // The mark can only be cleared while the handle is open, and the move needs the handle closed,
    // so the order of these two is fixed.
    p.removeOnClose (false);
    p.close();

    if (! p.placeIsFree())
        return p.result;

    // Without MOVEFILE_REPLACE_EXISTING the move itself fails if the target has appeared since the
    // check above, so Existing::keep holds even then.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (p.existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0);

    if (! MoveFileExW (p.temporary.getFullPathName().toWideCharPointer(), p.target.getFullPathName().toWideCharPointer(), flags))
        p.fail (failure (GetLastError()));
    else
        p.temporary = juce::File();

    return p.result;
}
