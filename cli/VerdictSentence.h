#pragma once

#include "update/UnitUpdate.h"

/// What happened to one unit and what to do, in the console's words, naming the device: the
/// sentence beside a Verdict in the commands' lines and records.
namespace VerdictSentence
{
    /// `image` is the image that was (or was to be) written.
    juce::String of (const UnitUpdate::Outcome&, const FirmwareImage& image);
}
