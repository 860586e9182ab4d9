#pragma once

#include <juce_core/juce_core.h>

/** A list of non-owned pointers that any thread may read, change and walk.

    Every operation holds the list's lock, and forEach holds it for its whole walk, the
    callbacks included. The lock is re-entrant, so:
    - on the walking thread, a callback may add, remove, read and walk this same list;
    - on any other thread, every operation waits until a walk in progress is over. When
      remove() returns there, the removed object is not being called by this list and will
      not be, so the caller may destroy it.
    Walks on different threads therefore run one after the other, and a callback must not wait
    for another thread that may be using this list (the two would wait for each other). The
    list must outlive its walks: never destroy it from a callback.

    LockType is a re-entrant lock with CriticalSection's interface; the default is the one to
    use (tests put in one that reports when a thread has to wait for it).
*/
template <typename ObjectType, typename LockType = juce::CriticalSection>
class LockedPointerList final
{
public:
    LockedPointerList() = default;

    ~LockedPointerList()
    {
        entries.clearQuick();
        entries.minimiseStorageOverheads();
    }

    /// Appends `object` (a pointer may be added more than once).
    void add (ObjectType* object)                   { entries.add (object); }

    /// Removes every occurrence of `object`. On any thread but a walking one, returns only once
    /// that walk is over.
    void remove (ObjectType* object)                { entries.removeAllInstancesOf (object); }

    int size() const noexcept
    {
        const ScopedLockType sl (entries.getLock());
        return entries.size();
    }

    /// The entry at `index`, or nullptr when there is none.
    ObjectType* get (int index) const noexcept      { return entries[index]; }

    /** Calls `callback` with each non-null entry, walking by index from the first, with the
        lock held throughout (see the class comment).
        A callback that removes entries shifts the later ones forward, and the one that moves
        into the current index is then not visited; entries a callback appends are visited
        in the same walk.
    */
    template <typename Callback>
    void forEach (Callback&& callback) const
    {
        const ScopedLockType sl (entries.getLock());

        for (int index = 0; index < entries.size(); ++index)
            if (auto* entry = entries.getUnchecked (index))
                callback (*entry);
    }

private:
    using ScopedLockType = typename LockType::ScopedLockType;

    // Storage shrinks after removals once more than twice the entries are allocated,
    // never below room for 16.
    juce::Array<ObjectType*, LockType, 16> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockedPointerList)
};
