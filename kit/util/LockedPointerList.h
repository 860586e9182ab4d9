#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** A list of non-owned pointers that any thread may read and change: every access holds
    the list's lock, and forEach calls out with the lock released.
*/
template <typename ObjectType>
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

    /// Removes every occurrence of `object`.
    void remove (ObjectType* object)                { entries.removeAllInstancesOf (object); }

    int size() const noexcept                       { return entries.size(); }

    /// The entry at `index`, or nullptr when there is none.
    ObjectType* get (int index) const noexcept      { return entries[index]; }

    /** Calls `callback` with each non-null entry, walking by index from the first.
        Each step takes the lock only to read the count and the entry, so callbacks may add
        and remove entries: an entry removed during the walk shifts the later ones forward,
        and the one that moves into the current index is then not visited.
    */
    template <typename Callback>
    void forEach (Callback&& callback) const
    {
        for (int index = 0;; ++index)
        {
            ObjectType* entry = nullptr;

            {
                const ScopedLock sl (entries.getLock());

                if (index >= entries.size())
                    return;

                entry = entries.getUnchecked (index);
            }

            if (entry != nullptr)
                callback (*entry);
        }
    }

private:
    // Storage shrinks after removals once more than twice the entries are allocated,
    // never below room for 16.
    Array<ObjectType*, CriticalSection, 16> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockedPointerList)
};

} // namespace juce
