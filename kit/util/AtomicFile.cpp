/*
 * Writes one buffer through a single Pending.
 */
#include "kit/util/AtomicFile.h"

juce::Result AtomicFile::write (const juce::File& target, const void* data, size_t size, Access access, Existing existing)
{
    Pending file (target, access, existing);

    // Catches a failed constructor too: append then returns false.
    if (! file.append (data, size))
        return file.status();

    return file.commit();
}
