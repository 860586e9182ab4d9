#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** One running program per user session.

    The first start holds an exclusive flock on `instance.lock` in the session folder and
    listens on the Unix socket `instance.socket` beside it. A later start finds the lock
    held, connects to that socket once and is expected to leave; the first one then gets
    `anotherStarted` on the message thread, where it brings its window to the front.

    The kernel drops the lock when the holder ends in any way, so a crashed first start
    never blocks the next one; its socket file may stay behind and is replaced by the next
    holder of the lock.

    Made and destroyed on the message thread, after the message manager exists.
*/
class SingleInstance final
{
public:
    /** The folder of the lock and the socket: `$XDG_RUNTIME_DIR/device-updater` (one per
        login session, on a local file system, private to the user), or
        `~/.cache/device-updater` when the session has no runtime folder.
    */
    static juce::File defaultFolder();

    /** Takes the lock in `folder` (created with mode 0700 when missing), or tells the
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
    bool isFirst() const noexcept            { return lockFd >= 0 || ! lockAvailable; }

    /// A later start: whether the first one's socket took the connection.
    bool hasNotifiedFirst() const noexcept   { return notified; }

    /// The first start: whether it listens for later starts (false when the socket could not be made).
    bool isListening() const noexcept        { return listenFd >= 0; }

private:
    void listen();
    void acceptPending();
    bool notify() const;

    const juce::File socketFile;
    std::function<void()> anotherStarted;
    int lockFd = -1;
    int listenFd = -1;
    bool lockAvailable = true;
    bool notified = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
