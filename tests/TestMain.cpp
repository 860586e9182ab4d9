#include "PrivateRuntimeFolder.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// Tests share one JUCE GUI initialisation (message manager, fonts, desktop) per process.
// GUI tests need a display: the test command runs everything under xvfb-run.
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
