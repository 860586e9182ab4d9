/*
 * Checks the wall-clock reading by taking the system time just before and just after it and
 * requiring the result to lie between the two.
 */
#include "kit/util/WallClock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (WallClock, ReadsTheMillisecondsIntoTheCurrentUtcMinute)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto before = juce::Time::currentTimeMillis();
        const auto reading = wallClockMsOfMinute();
        const auto after = juce::Time::currentTimeMillis();

        EXPECT_GE (reading, 0.0);
        EXPECT_LT (reading, 60000.0);
        EXPECT_EQ (reading, std::floor (reading)) << "whole milliseconds";

        if (before / 60000 != after / 60000)
            continue; // a minute began between the readings: try again

        // Both bounds fall in the same minute here, so the remainders cannot have wrapped from
        // 59999 to 0.
        EXPECT_GE (reading, (double) (before % 60000));
        EXPECT_LE (reading, (double) (after % 60000));

        return;
    }
}
