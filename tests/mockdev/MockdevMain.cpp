#include "PrivateRuntimeFolder.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// Every test here runs with libumockdev-preload in LD_PRELOAD (set by CTest), so the real
// hidapi, libusb and libudev see only the devices a test adds to its testbed.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const testsupport::PrivateRuntimeFolder runtimeFolder;

    // A bare X server (no window manager) lacks atoms that window code asks for. The app
    // gets JUCE's forgiving error handler; a test process must install one itself, or
    // Xlib's default ends the process at the first such error.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
