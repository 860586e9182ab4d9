#pragma once

#include <juce_core/juce_core.h>

/** Whether the window program has a display to open its window on, asked before anything of
    JUCE needs one (JUCE's X11 calls crash without a display).

    Linux (DisplayCheckLinux.cpp): the X display that DISPLAY names is opened and closed again
    through libX11, loaded at run time as JUCE loads it. Windows (DisplayCheckWindows.cpp):
    a desktop is always there.
*/
namespace DisplayCheck
{
    /// Empty when a window can be opened; else the catalogue key of why not:
    /// "display.notSet", "display.cannotOpen" (DISPLAY names a display that cannot be
    /// opened) or "display.noLibrary" (no libX11).
    juce::String problem();

    /// The one line the program writes when it cannot start for `problemKey`, in the language
    /// installed: what is wrong and that the console program works without a display.
    juce::String startFailureLine (const juce::String& problemKey);
}
