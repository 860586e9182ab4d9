#pragma once

// A start of the program in this test process, for the single-instance tests of both platforms.

#include "app/SingleInstance.h"

namespace testsupport
{

/// Its SingleInstance, the messages of the later starts it heard of, in order, and how many.
struct Start
{
    explicit Start (const juce::File& folder, const juce::String& message = {})
        : instance (folder, [this] (const juce::String& m) { heard.add (m); ++laterStarts; }, message)
    {
    }

    int laterStarts = 0;
    juce::StringArray heard;
    SingleInstance instance;
};

} // namespace testsupport
