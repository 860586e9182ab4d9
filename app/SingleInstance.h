#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One running program per user session.

    The first start holds an exclusive lock on `instance.lock` in the session folder and
    listens there for later starts. A later start finds the lock held, tells the first one
    once and is expected to leave; the first one then gets `anotherStarted` on the message
    thread, where it brings its window to the front.

    Linux (SingleInstanceLinux.cpp): an flock, and the Unix socket `instance.socket` beside
    the lock file. Windows (SingleInstanceWindows.cpp): a LockFileEx lock, and a hidden
    message window named after the folder, to which a later start posts a message.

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

    /** Takes the lock in `folder` (created, private to the user, when missing), or tells the
        holder about this start. Only when this one is the first, `anotherStarted` is called
        on the message thread while this object lives: once for each batch of later starts
        noticed together.
    */
    SingleInstance (const juce::File& folder, std::function<void()> anotherStarted);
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

    std::function<void()> anotherStarted;
    std::unique_ptr<Holder> holder;
    bool lockAvailable = true;
    bool notified = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
