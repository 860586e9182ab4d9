// One program per user session, as both platforms' forms keep it.

#include "app/SingleInstanceStart.h"

#include <gtest/gtest.h>

using testsupport::Start;

TEST (SingleInstance, AFolderThatCannotBeMadeNeverRefusesAStart)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("SingleInstanceTest", {}, false);
    root.replaceWithText ("a file, not a folder");

    {
        Start first (root.getChildFile ("device-updater"));
        Start second (root.getChildFile ("device-updater"));

        EXPECT_TRUE (first.instance.isFirst());
        EXPECT_TRUE (second.instance.isFirst());
        EXPECT_FALSE (first.instance.isListening());
    }

    root.deleteFile();
}
