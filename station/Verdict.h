#pragma once

#include "station/ExitCode.h"
#include "update/UnitUpdate.h"

/// How the end of one unit's update counts: the one place where the engine's outcomes become
/// exit codes and result names, for the console's commands and the station window alike. The
/// front ends word the outcome themselves (the console's VerdictSentence, the window's texts).
struct Verdict
{
    ExitCode code = ExitCode::success;
    juce::String name;       ///< the result in records and logs: nameOf (code), or "up_to_date"

    /// The node whose answer the check after the update took: the unit's node after its
    /// restart, which may differ from the node written; empty when no device answered a check.
    juce::String checkedPath;

    static Verdict of (const UnitUpdate::Outcome&);

    /// The exit code an outcome's cause ends with.
    static ExitCode codeOf (UnitUpdate::Cause) noexcept;
};
