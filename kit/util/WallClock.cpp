#include "kit/util/WallClock.h"

#include <juce_core/juce_core.h>

namespace juce
{

double wallClockMsOfMinute()
{
    // Milliseconds since the epoch count whole UTC minutes of 60000 ms.
    return (double) (Time::currentTimeMillis() % 60000);
}

} // namespace juce
