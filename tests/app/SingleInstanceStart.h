#pragma once

// A start of the program in this test process, for the single-instance tests of both platforms.

#include "app/SingleInstance.h"

namespace testsupport
{

/// Its SingleInstance and how often it heard of later starts.
struct Start
{
    explicit Start (const juce::File& folder)
        : instance (folder, [this] { ++laterStarts; })
    {
    }

    int laterStarts = 0;
    SingleInstance instance;
};

} // namespace testsupport
