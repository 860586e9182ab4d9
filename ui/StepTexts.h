#pragma once

#include "ui/WindowSession.h"

/// The words the window shows for the state of an update: the step text and the text of a
/// failure's alert, in the current language. The one place where what a WindowSession knows
/// (its step, the device's answer, the last update's outcome) becomes text.
namespace StepTexts
{
    /// The step text of `step`; `tableKey` is the step's own text, which a few states replace
    /// (an incomplete file, a device closed to this user, an older image or the firmware the
    /// device already runs, the check after an update).
    juce::String stepText (const WindowSession&, int step, const char* tableKey);

    /// The message of the alert that follows a failed update.
    juce::String failureComment (const WindowSession&);
}
