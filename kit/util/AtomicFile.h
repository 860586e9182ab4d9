#pragma once

#include <juce_core/juce_core.h>

#include <string>

/// Writes a whole file so that a reader finds the old file or the new one, never a part: the
/// bytes go into a new temporary file beside the target, are flushed to the disk, then the
/// temporary file takes the target's name. On any failure the target is as it was and no
/// temporary file is left. One form per platform (AtomicFileLinux.cpp, AtomicFileWindows.cpp).
class AtomicFile final
{
public:
    enum class Access
    {
        usual,      ///< as the system gives new files (Linux: 0666 less the umask)
        ownerOnly   ///< only the owner may read or write it (Linux: 0600; Windows: an ACL of the owner and SYSTEM alone)
    };

    enum class Existing
    {
        keep,       ///< an existing target is left as it is and the write fails
        replace
    };

    /// Ok, or a failure whose message is a phrase ("it exists", "Permission denied").
    static juce::Result write (const juce::File& target, const void* data, size_t size, Access access, Existing existing);

    static juce::Result write (const juce::File& target, const std::string& bytes, Access access, Existing existing)
    {
        return write (target, bytes.data(), bytes.size(), access, existing);
    }

    AtomicFile() = delete;
};
