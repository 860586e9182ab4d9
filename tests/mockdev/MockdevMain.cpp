#include "PrivateRuntimeFolder.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Every test here runs with libumockdev-preload in LD_PRELOAD (set by CTest), so the real
// hidapi, libusb and libudev see only the devices a test adds to its testbed.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const testsupport::PrivateRuntimeFolder runtimeFolder;
    testsupport::prepareTestProcess();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
