#pragma once

#include <juce_core/juce_core.h>

/** The system's own message boxes that the program shows (JUCE's native alert windows).

    Linux (NativeAlertsLinux.cpp): JUCE has none there; the program's alerts are AlertWindow
    components. Windows (NativeAlertsWindows.cpp): a message box runs a modal loop of its own
    until someone answers it, so every one that appears on the watching thread is noted and
    answered with OK at once; a test asks afterwards which were shown.
*/
namespace testsupport
{
/// Starts noting and answering the message boxes of the calling thread (the message thread).
void watchNativeAlerts();

/// The titles of the message boxes shown since the last forgetNativeAlerts, in order.
juce::StringArray nativeAlertTitles();

/// Their messages, in the same order.
juce::StringArray nativeAlertMessages();

void forgetNativeAlerts();
} // namespace testsupport
