/*
 * Sorts the causes an update can end with into exit codes and result names. `of` takes the code
 * from codeOf and names the result after it, except for three causes that share their code with
 * others and get a name of their own.
 */
#include "station/Verdict.h"

Verdict Verdict::of (const UnitUpdate::Outcome& outcome)
{
    const auto code = codeOf (outcome.cause);
    // A version read after the update is the sign that a device answered the check. The three
    // named ends below leave the path empty regardless.
    const auto checkedPath = outcome.versionAfter.isNotEmpty() ? outcome.unit.path : juce::String();

    if (outcome.cause == UnitUpdate::Cause::upToDate)
        return { code, "up_to_date", {} };

    // Two ends that share an exit code with others, each with a name of its own.
    if (outcome.cause == UnitUpdate::Cause::otherReportLength)
        return { code, "other_report_length", {} };

    if (outcome.cause == UnitUpdate::Cause::deviceStalled)
        return { code, "device_stalled", {} };

    return { code, nameOf (code), checkedPath };
}

ExitCode Verdict::codeOf (UnitUpdate::Cause cause) noexcept
{
    using Cause = UnitUpdate::Cause;

    // There is no default case, so a compiler can warn when a new cause is not listed.
    switch (cause)
    {
        case Cause::success:
        case Cause::upToDate:              return ExitCode::success;
        case Cause::signatureRefused:
        case Cause::imageChanged:          return ExitCode::signatureRefused;
        case Cause::olderImage:            return ExitCode::olderImage;
        case Cause::noAccess:
        case Cause::lockUnavailable:
        case Cause::cannotOpen:
        case Cause::otherReportLength:     return ExitCode::cannotOpenDevice;
        case Cause::deviceBusy:            return ExitCode::deviceBusy;
        case Cause::writeFailed:
        case Cause::deviceStalled:         return ExitCode::writeFailed;
        case Cause::stoppedBeforeWriting:
        case Cause::stopped:
        case Cause::stoppedFinishing:
        case Cause::stoppedVerifying:      return ExitCode::interrupted;
        case Cause::otherVersion:
        case Cause::notBack:               return ExitCode::notVerified;
    }

    // A value outside the listed causes counts as a failed write, not as a success.
    return ExitCode::writeFailed;
}
