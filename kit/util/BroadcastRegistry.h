#pragma once

#include "kit/util/BroadcastListener.h"
#include "kit/util/LockedPointerList.h"

/** The process-wide list of BroadcastListeners (not owned) and the broadcasts to them.

    The list is made on first use and deleted on request. Making and deleting it take no
    lock: do both while no other thread uses the registry (in practice on the message
    thread at start-up and shut-down). Everything else may run on any thread.

    Listeners are called on the broadcasting thread while the list's re-entrant lock is held
    (see LockedPointerList): a listener may add or remove listeners (itself included) while it
    is being called, but must not wait for another thread that uses the registry. On other
    threads, registry calls wait until a broadcast in progress is over, so once removeListener
    returns, that listener is not being called and will not be: it may then be destroyed.
*/
struct BroadcastRegistry final
{
    using ListenerList = LockedPointerList<BroadcastListener>;

    /// The list, made on first use.
    static ListenerList& getInstance();

    /// The list, or nullptr when it has not been made (or was deleted).
    static ListenerList* getInstanceWithoutCreating() noexcept;

    static void deleteInstance();

    static void addListener (BroadcastListener* listener);

    /// Removes every registration of `listener`; nothing happens while there is no list.
    static void removeListener (BroadcastListener* listener);

    /// Calls valuesBroadcast on every listener, in the order they were added.
    static void broadcastValues (int first, int second, int third);

    /// Calls textBroadcast on every listener, in the order they were added.
    static void broadcastText (const juce::String& text, int first, int second);

    BroadcastRegistry() = delete;
};
