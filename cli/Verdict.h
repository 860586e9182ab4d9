#pragma once

#include "cli/ExitCode.h"
#include "update/UnitUpdate.h"

/// How the console program tells the end of one unit's update: the one place where the
/// engine's outcomes become exit codes, result names and sentences.
struct Verdict
{
    ExitCode code = ExitCode::success;
    juce::String name;       ///< the result in records and logs: nameOf (code), or "up_to_date"
    juce::String sentence;   ///< what happened and what to do, naming the device

    /// The node whose answer the check after the update took: the unit's node after its
    /// restart, which may differ from the node written; empty when no device answered a check.
    juce::String checkedPath;

    /// `image` is the image that was (or was to be) written.
    static Verdict of (const UnitUpdate::Outcome&, const FirmwareImage& image);
};
