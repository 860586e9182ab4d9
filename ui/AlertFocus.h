#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What an alert's answer does for the keyboard: where the alert is a window of JUCE's own
    (Linux: JUCE has no system message box there), the window it came from takes the keyboard
    back, which a desktop without a window manager gives to nobody (AlertFocusLinux.cpp). Where
    it is the system's message box (Windows), the system gives the focus back by itself, and no
    callback is made: JUCE then shows the plain message box (AlertFocusWindows.cpp).
*/
namespace AlertFocus
{
    /// The callback to give the alert; null where none is needed. `window` may be gone by
    /// the time the alert is answered.
    juce::ModalComponentManager::Callback* callbackFor (juce::Component::SafePointer<juce::Component> window);
}
