#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

/// A file opened by its name for reading, the way every file the program reads by name is
/// opened (the firmware image too): without waiting (a FIFO nobody writes into, a device) and
/// only when it is a regular file. A FIFO, a device, a socket or a folder is refused with a
/// phrase that says what it is and a Reason, and is never read from. How much is read is the
/// caller's bound (open's maxBytes, readAll), never the file's.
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

    /// What kind of thing kept a file from being open, for a caller that says it in its own
    /// words (getProblem is the phrase).
    enum class Reason
    {
        none,          ///< open
        missing,       ///< nothing of that name (a link to nothing too, which is `refused`)
        folder,        ///< a folder
        notRegular,    ///< a FIFO, socket or device: not a file that holds anything to read
        cannotOpen,    ///< it is there but cannot be opened (permissions)
        tooLarge       ///< larger than the caller's bound (open's maxBytes, readAll's)
    };

    /// Which file a name leads to: two names of one file have equal identities.
    struct Identity
    {
        std::uint64_t device = 0;   ///< Linux: st_dev; Windows: the volume's serial number
        std::uint64_t index = 0;    ///< Linux: st_ino; Windows: the file index

        bool operator== (const Identity& other) const noexcept  { return device == other.device && index == other.index; }
        bool operator!= (const Identity& other) const noexcept  { return ! operator== (other); }
    };

    /// No bound on the size at open.
    static constexpr juce::int64 anySize = std::numeric_limits<juce::int64>::max();

    /// Opens `path` for reading (as given: `NUL` or `\\.\pipe\x` on Windows); never blocks on what
    /// the name leads to. A file larger than `maxBytes` is refused (Reason::tooLarge); no name
    /// is nothing of that name.
    static RegularFile open (const juce::String& path, juce::int64 maxBytes = anySize);
    static RegularFile open (const juce::File& file, juce::int64 maxBytes = anySize)  { return open (file.getFullPathName(), maxBytes); }

    RegularFile (RegularFile&& other) noexcept;
    RegularFile& operator= (RegularFile&& other) noexcept;
    ~RegularFile();

    State getState() const noexcept                 { return state; }
    bool isOpen() const noexcept                    { return state == State::open; }

    /// For `absent`: "it does not exist"; for `refused`: "it is a FIFO (named pipe), not a
    /// file", "it is a folder", "it is a link to nothing (/x)", "Permission denied", ...;
    /// after a failed read: what failed.
    const juce::String& getProblem() const noexcept { return problem; }

    /// What opening found (Reason::none when open), or tooLarge after readAll's bound.
    Reason getReason() const noexcept               { return reason; }

    /// The size when it was opened.
    juce::int64 getSize() const noexcept            { return size; }
    Identity getIdentity() const noexcept           { return identity; }

    /// Up to `bytes` bytes from where the last read ended: the count, 0 at the end of the file,
    /// -1 when reading failed (`problem` says why). A file that grew since it was opened gives
    /// what it has now.
    juce::int64 read (void* into, std::size_t bytes);

    /// Up to `count` bytes at `offset`, never past the size it had when it was opened: the
    /// number read (short only at that end, or where the file has shrunk since), -1 when the
    /// read failed or `offset` or `count` is negative. Does not move where read() goes on.
    juce::int64 readAt (juce::int64 offset, void* into, juce::int64 count);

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

    /// The platform's open by name, without a bound on the size.
    static RegularFile openByName (const juce::String& path);

    /// One read of up to `bytes` bytes at `offset` (the platform's pread or ReadFile): the
    /// count, 0 at the end of the file, -1 after setting `problem`.
    juce::int64 readOnce (juce::int64 offset, void* into, std::size_t bytes);

    /// Not open, for `why` (the handle stays until it is closed); itself, for open to return.
    RegularFile&& refuse (Reason why, const juce::String& phrase);

    /// Reason::tooLarge and its phrase; the state is the caller's.
    void sayLargerThan (juce::int64 maxBytes);
    void close() noexcept;

    State state = State::absent;
    Reason reason = Reason::missing;
    juce::String problem;
    juce::int64 size = 0;
    juce::int64 position = 0;   ///< where read() goes on
    Identity identity;
    std::intptr_t handle = -1;   ///< a descriptor on Linux, a HANDLE on Windows; -1 when none
};
