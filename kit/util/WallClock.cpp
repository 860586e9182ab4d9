#include "kit/util/WallClock.h"

#include <juce_core/juce_core.h>

double wallClockMsOfMinute()
{
    // Milliseconds since the epoch count whole UTC minutes of 60000 ms.
    return (double) (juce::Time::currentTimeMillis() % 60000);
}
