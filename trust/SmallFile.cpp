#include "trust/SmallFile.h"

SmallFile SmallFile::read (const juce::File& file, size_t maxBytes)
{
    SmallFile result;

    const auto unreadable = [&result] (const juce::String& why)
    {
        result.state = State::unreadable;
        result.problem = why;
        return result;
    };

    if (! file.exists())
    {
        if (file.isSymbolicLink())
            return unreadable ("it is a link to nothing (" + file.getLinkedTarget().getFullPathName() + ")");

        return result;
    }

    if (file.isDirectory())
        return unreadable ("it is a folder");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return unreadable (in.getStatus().getErrorMessage().isNotEmpty() ? in.getStatus().getErrorMessage()
                                                                         : juce::String ("it cannot be opened"));

    const auto length = in.getTotalLength();

    if (length < 0 || static_cast<juce::uint64> (length) > maxBytes)
        return unreadable ("it is larger than " + juce::String (static_cast<juce::int64> (maxBytes)) + " bytes");

    std::string bytes (static_cast<size_t> (length), '\0');

    if (length > 0 && in.read (bytes.data(), static_cast<int> (length)) != static_cast<int> (length))
        return unreadable ("reading it failed");

    result.state = State::read;
    result.bytes = std::move (bytes);
    return result;
}
