#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/// Writes a whole file so that a reader finds the old file or the new one, never a part: the
/// bytes go into a new file beside the target that no name shows, are flushed to the disk,
/// then the new file takes the target's name. On any failure, and when the program is stopped
/// by a signal while it writes, the target is as it was and nothing is left beside it.
///
/// Only a regular file is ever replaced: a FIFO, a device node, a socket, a folder or a
/// symbolic link in the target's place is refused, whatever the caller's leave and whoever
/// runs the program.
///
/// One form per platform: AtomicFileLinux.cpp (an unnamed O_TMPFILE file linked in place;
/// where the file system has none, a hidden temporary name, with the stop signals held back
/// while it exists and acted on once it is gone), AtomicFileWindows.cpp (a temporary name
/// beside the target, moved in place).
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
        replace     ///< an existing regular file is replaced
    };

    /// A new file for `target`, written piece by piece and put in place by `commit`; until then
    /// no reader sees it, and one that is dropped (or whose program is stopped) leaves nothing.
    /// Several can be prepared and then committed one after the other (a key pair).
    class Pending final
    {
    public:
        /// Starts the new file; `status()` says whether it could be.
        Pending (const juce::File& target, Access access, Existing existing);
        ~Pending();

        /// Ok while every step so far worked; else the first failure, a phrase ("it exists",
        /// "it is a FIFO (named pipe), not a file", "No space left on device").
        juce::Result status() const;

        /// Adds bytes at the end; false (and `status` says why) once anything failed.
        bool append (const void* data, size_t size);

        /// Flushes the file to the disk and gives it the target's name: the result of the whole write.
        juce::Result commit();

    private:
        struct Platform;
        std::unique_ptr<Platform> platform;

        JUCE_DECLARE_NON_COPYABLE (Pending)
    };

    /// Ok, or a failure whose message is a phrase ("it exists", "Permission denied").
    static juce::Result write (const juce::File& target, const void* data, size_t size, Access access, Existing existing);

    static juce::Result write (const juce::File& target, const std::string& bytes, Access access, Existing existing)
    {
        return write (target, bytes.data(), bytes.size(), access, existing);
    }

    AtomicFile() = delete;
};
