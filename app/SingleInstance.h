#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One running program per user session.

    The first start holds an exclusive lock on `instance.lock` in the session folder and
    listens there for later starts. A later start finds the lock held, hands the first one
    its message (a text, may be empty) once and is expected to leave; the first one then gets
    `anotherStarted` with that text on the message thread, where it brings its window to the
    front and opens the image the message names.

    Linux (SingleInstanceLinux.cpp): an flock, and the Unix datagram socket `instance.socket`
    beside the lock file; one datagram per later start carries its message. Windows
    (SingleInstanceWindows.cpp): a LockFileEx lock, and a hidden message window named after
    the folder, to which a later start sends its message as WM_COPYDATA.

    The system drops the lock when the holder ends in any way, so a crashed first start
    never blocks the next one; what it leaves behind is replaced by the next holder.

    Made and destroyed on the message thread, after the message manager exists.
*/
class SingleInstance final
{
public:
    /** The folder of the lock: on Linux `$XDG_RUNTIME_DIR/device-updater` (one per login
        session, on a local file system, private to the user), or `~/.cache/device-updater`
        when the session has no runtime folder; on Windows `%LOCALAPPDATA%\device-updater`.
    */
    static juce::File defaultFolder();

    /// What the first start hears of a later one: its message, as the later start gave it.
    using AnotherStarted = std::function<void (const juce::String& message)>;

    /// The longest message a later start hands over, in UTF-8 bytes; a longer one arrives empty.
    static constexpr int maxMessageBytes = 16384;

    /** Takes the lock in `folder` (created, private to the user, when missing), or hands the
        holder `message` for this start. Only when this one is the first, `anotherStarted` is
        called on the message thread while this object lives: once for each later start, in
        the order they reached it, with the message of that start.
    */
    SingleInstance (const juce::File& folder, AnotherStarted anotherStarted, const juce::String& message = {});
    ~SingleInstance();

    /** True when this start holds the lock, and also when no lock could be made at all (a
        folder that cannot be created): a start is never refused for want of a lock file.
        False: another start of this user session runs; the program should end.
    */
    bool isFirst() const noexcept            { return holder != nullptr || ! lockAvailable; }

    /// A later start: whether the first one took the message.
    bool hasNotifiedFirst() const noexcept   { return notified; }

    /// The first start: whether it listens for later starts (false when that could not be set up).
    bool isListening() const noexcept;

private:
    class Holder; // the held lock and the listener for later starts

    AnotherStarted anotherStarted;
    std::unique_ptr<Holder> holder;
    bool lockAvailable = true;
    bool notified = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
