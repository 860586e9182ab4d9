#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

/// A file opened by its name for reading, the way every file the program reads by name is
/// opened: without waiting (a FIFO nobody writes into, a device) and only when it is a regular
/// file. A FIFO, a device, a socket or a folder is refused with a phrase that says what it is,
/// and is never read from. How much is read is the caller's bound (readAll), never the file's.
///
/// Linux form: RegularFileLinux.cpp (stat, then open with O_NONBLOCK and fstat on what was
/// opened); Windows form: RegularFileWindows.cpp (CreateFileW, then GetFileType).
/// One thread uses an object at a time.
class RegularFile final
{
public:
    enum class State
    {
        absent,     ///< nothing of that name, and no link of that name either
        refused,    ///< something of that name is there but is not a regular file that can be read: `problem` says why
        open        ///< open for reading from its start
    };

    /// Which file a name leads to: two names of one file have equal identities.
    struct Identity
    {
        std::uint64_t device = 0;   ///< Linux: st_dev; Windows: the volume's serial number
        std::uint64_t index = 0;    ///< Linux: st_ino; Windows: the file index

        bool operator== (const Identity& other) const noexcept  { return device == other.device && index == other.index; }
        bool operator!= (const Identity& other) const noexcept  { return ! operator== (other); }
    };

    /// Opens `file` for reading; never blocks on what the name leads to.
    static RegularFile open (const juce::File& file);

    RegularFile (RegularFile&& other) noexcept;
    RegularFile& operator= (RegularFile&& other) noexcept;
    ~RegularFile();

    State getState() const noexcept                 { return state; }
    bool isOpen() const noexcept                    { return state == State::open; }

    /// For `absent`: "it does not exist"; for `refused`: "it is a FIFO (named pipe), not a
    /// file", "it is a folder", "it is a link to nothing (/x)", "Permission denied", ...;
    /// after a failed read: what failed.
    const juce::String& getProblem() const noexcept { return problem; }

    /// The size when it was opened.
    juce::int64 getSize() const noexcept            { return size; }
    Identity getIdentity() const noexcept           { return identity; }

    /// Up to `bytes` bytes from where the last read ended: the count, 0 at the end of the file,
    /// -1 when reading failed (`problem` says why).
    juce::int64 read (void* into, std::size_t bytes);

    /// The whole rest of the file when it holds at most `maxBytes`; nothing otherwise (`problem`:
    /// "it is larger than N bytes", or what failed). A file that grows while it is read is held
    /// to the same bound.
    std::optional<std::string> readAll (std::size_t maxBytes);

    /// The identity of what `file` names (links followed); nothing when nothing is there.
    static std::optional<Identity> identityOf (const juce::File& file);

    /// What kind of thing is at `file` when it is there and not a regular file, as in
    /// getProblem ("it is a FIFO (named pipe), not a file"); links are not followed, so a link is
    /// "it is a symbolic link". Empty for a regular file and for nothing.
    static juce::String whyNotRegular (const juce::File& file);

    /// The same for a file the caller opened itself (a descriptor on Linux, a HANDLE on Windows),
    /// for files opened for writing: empty for a regular file.
    static juce::String whyNotRegular (std::intptr_t openHandle);

private:
    RegularFile() = default;
    void close() noexcept;

    State state = State::absent;
    juce::String problem;
    juce::int64 size = 0;
    Identity identity;
    std::intptr_t handle = -1;   ///< a descriptor on Linux, a HANDLE on Windows; -1 when none
};
