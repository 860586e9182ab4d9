#include "kit/util/AtomicFile.h"

#include <windows.h>
#include <sddl.h>

namespace
{

juce::Result failure (DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = text != nullptr ? juce::String (text).trim() : "error " + juce::String (static_cast<int> (error));
    LocalFree (text);
    return juce::Result::fail (message);
}

} // namespace

juce::Result AtomicFile::write (const juce::File& target, const void* data, size_t size, Access access, Existing existing)
{
    if (existing == Existing::keep && target.exists())
        return juce::Result::fail ("it exists");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("its folder " + folder.getFullPathName() + " does not exist");

    const auto temporary = folder.getChildFile (target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp");

    // Owner only: a protected DACL that grants the file's owner and SYSTEM full access, nobody else.
    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = static_cast<DWORD> (sizeof (attributes));
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (access == Access::ownerOnly)
    {
        if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr))
            return failure (GetLastError());

        attributes.lpSecurityDescriptor = descriptor;
    }

    const auto handle = CreateFileW (temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0,
                                     access == Access::ownerOnly ? &attributes : nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const auto createError = GetLastError();

    if (descriptor != nullptr)
        LocalFree (descriptor);

    if (handle == INVALID_HANDLE_VALUE)
        return failure (createError);

    DWORD error = 0;
    size_t done = 0;

    while (error == 0 && done < size)
    {
        DWORD written = 0;
        const auto piece = static_cast<DWORD> (juce::jmin (size - done, static_cast<size_t> (1 << 20)));

        if (! WriteFile (handle, static_cast<const char*> (data) + done, piece, &written, nullptr) || written == 0)
            error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;

        done += written;
    }

    if (error == 0 && ! FlushFileBuffers (handle))
        error = GetLastError();

    CloseHandle (handle);

    if (error == 0)
    {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0);

        if (! MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), flags))
            error = GetLastError();
    }

    if (error != 0)
        DeleteFileW (temporary.getFullPathName().toWideCharPointer());

    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return juce::Result::fail ("it exists");

    return error == 0 ? juce::Result::ok() : failure (error);
}
