#include "PrivateRuntimeFolder.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Tests share one JUCE GUI initialisation (message manager, fonts, desktop) per process.
// GUI tests need a display: the test command runs everything under xvfb-run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const testsupport::PrivateRuntimeFolder runtimeFolder;
    testsupport::prepareTestProcess();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
