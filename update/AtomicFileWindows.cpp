/*
 * Gives the temporary file its final name with a single Windows move, and turns a failure into
 * either an existing target or the system's own words.
 */
#include "update/AtomicFile.h"

#include <windows.h>

namespace
{

/// The system's text for an error code, without its line break.
juce::String systemReason (DWORD error)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
    // hence the cast; LocalFree must release it.
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, (LPWSTR) &text, 0, nullptr);
    juce::String reason;

    if (length > 0 && text != nullptr)
        reason = juce::String (text, (size_t) length).trim().trimCharactersAtEnd (".");

    if (text != nullptr)
        ::LocalFree (text);

    // A code without a system text still gives a reason, such as "error 5".
    return reason.isNotEmpty() ? reason : "error " + juce::String ((juce::int64) error);
}

} // namespace

AtomicFile::Result AtomicFile::moveWithoutReplacing (const juce::File& temporary, const juce::File& target)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (::MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                       MOVEFILE_WRITE_THROUGH))
        return { Outcome::written, {} };

    // Read straight after the move, before another system call can overwrite it.
    const auto error = ::GetLastError();

    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return { Outcome::targetExists, {} };

    return { Outcome::failed, systemReason (error) };
}
