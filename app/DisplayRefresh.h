#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps the windows repainting where the display's refresh signal never comes.

    JUCE paints a window's pending areas on Windows at the display's vertical blank. Wine
    stubs that signal, so under Wine nothing is painted again after a window's first paint.
    There, and only there (Wine is recognised by ntdll's wine_get_version), a 60 Hz timer on
    the message thread paints every window's pending areas. On real Windows and on Linux
    (DisplayRefreshLinux.cpp) it does nothing.

    Made and destroyed on the message thread.
*/
class DisplayRefresh final
{
public:
    DisplayRefresh();
    ~DisplayRefresh();

    /// Whether the timer runs (under Wine only).
    bool isActive() const noexcept    { return timer != nullptr; }

private:
    std::unique_ptr<juce::Timer> timer;

    JUCE_DECLARE_NON_COPYABLE (DisplayRefresh)
};
