/*
 * Words the outcome of one update for the user, without an exit code or result name.
 * VerdictSentence::of() first works out which node to name and whether the unit answered from
 * another one, then a switch on the cause picks a catalogue entry and fills its fields. The
 * sentences come from ConsoleLanguage::text(), save the refusal of a signature, which
 * ImageSignatureOutput words. The field names given here must match the placeholders in the
 * catalogue.
 */
#include "cli/VerdictSentence.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ImageSignatureOutput.h"
#include "device/HidDevice.h"
#include "device/NodeAccess.h"

namespace
{

juce::String quotedNode (const juce::String& path)
{
    return "'" + Console::printable (path) + "'";
}

} // namespace

juce::String VerdictSentence::of (const UnitUpdate::Outcome& outcome, const FirmwareImage& image)
{
    using Cause = UnitUpdate::Cause;

    // The node that was written comes first, because unit.path can be a different one after the
    // restart; with an empty writtenPath, unit.path is named instead.
    const auto device = quotedNode (outcome.writtenPath.isNotEmpty() ? outcome.writtenPath : outcome.unit.path);
    // Without a version from the check, a different unit.path does not count as a move. Example:
    // written '/dev/hidraw3', unit.path '/dev/hidraw5' and version '1.4' set moved; the same paths
    // with an empty version do not.
    const bool checked = outcome.versionAfter.isNotEmpty();
    // After it moved, the node that answered is named as well.
    const bool moved = checked && outcome.unit.path != outcome.writtenPath && outcome.writtenPath.isNotEmpty();
    const auto back = quotedNode (outcome.unit.path);
    const auto expected = Console::printable (image.getHeader().version);
    const auto before = Console::printable (outcome.versionBefore);
    const auto after = Console::printable (outcome.versionAfter);
    const auto done = juce::String (outcome.bytesDone);
    const auto total = juce::String (outcome.bytesTotal);

    switch (outcome.cause)
    {
        case Cause::success:
            // Tested before moved: an unverified write names neither a version nor a second node.
            if (! outcome.verified)
                return ConsoleLanguage::text ("cli.verdict.written", { { "device", device }, { "bytes", total } });

            if (moved)
                return ConsoleLanguage::text ("cli.verdict.verifiedMoved", { { "device", device }, { "bytes", total }, { "back", back }, { "version", after } });

            return ConsoleLanguage::text ("cli.verdict.verified", { { "device", device }, { "bytes", total }, { "version", after } });

        case Cause::upToDate:
            return ConsoleLanguage::text ("cli.verdict.upToDate", { { "device", device }, { "version", before } });

        case Cause::signatureRefused:
            return device + " was not written: "
                   + ImageSignatureOutput::refusal (image, "the image");

        case Cause::olderImage:
            return ConsoleLanguage::text ("cli.verdict.older", { { "expected", expected }, { "version", before } });

        case Cause::noAccess:
            // The advice is looked up by the plain unit.path, since the text in 'device' is quoted
            // for display and is no longer a usable path.
            return ConsoleLanguage::text ("cli.verdict.noAccess", { { "device", device },
                                                                    { "id", ConnectedDevice::idText (outcome.unit.vendorId, outcome.unit.productId) },
                                                                    { "groups", userGroupNames() },
                                                                    { "advice", nodeAccessAdvice (outcome.unit.path) } });

        case Cause::deviceBusy:
            return ConsoleLanguage::text ("cli.verdict.busy", { { "device", device } });

        case Cause::lockUnavailable:
            return ConsoleLanguage::text ("cli.verdict.lockUnavailable", { { "device", device }, { "problem", Console::printable (outcome.lockProblem) } });

        case Cause::cannotOpen:
            return ConsoleLanguage::text ("cli.verdict.cannotOpen", { { "device", device } });

        case Cause::otherReportLength:
            return ConsoleLanguage::text ("cli.verdict.otherReportLength", { { "device", device }, { "length", juce::String (outcome.reportLength) } });

        case Cause::writeFailed:
            return ConsoleLanguage::text ("cli.verdict.writeFailed", { { "device", device }, { "done", done }, { "total", total } });

        // The limit is told in whole seconds. The division drops the rest, so 2500 ms would read
        // as 2 and anything under 1000 ms as 0.
        case Cause::deviceStalled:
            return ConsoleLanguage::text ("cli.verdict.stalled", { { "device", device }, { "done", done }, { "total", total },
                                                                   { "seconds", juce::String (HidDevice::reportWriteTimeoutMs / 1000) } });

        case Cause::imageChanged:
            return ConsoleLanguage::text ("cli.verdict.imageChanged", { { "device", device } });

        // Of the four stops, just 'stopped' gives byte counts, being the one that falls inside the
        // transfer.
        case Cause::stoppedBeforeWriting:
            return ConsoleLanguage::text ("cli.verdict.stoppedBeforeWriting", { { "device", device } });

        case Cause::stopped:
            return ConsoleLanguage::text ("cli.verdict.stopped", { { "device", device }, { "done", done }, { "total", total } });

        case Cause::stoppedFinishing:
            return ConsoleLanguage::text ("cli.verdict.stoppedFinishing", { { "device", device } });

        case Cause::stoppedVerifying:
            return ConsoleLanguage::text ("cli.verdict.stoppedVerifying", { { "device", device } });

        case Cause::otherVersion:
            // Names the answering node too, so that the user looks for the other version at the
            // node that reported it and not at the one written before the restart.
            if (moved)
                return ConsoleLanguage::text ("cli.verdict.otherVersionMoved", { { "device", device }, { "back", back }, { "version", after },
                                                                                 { "expected", expected } });

            return ConsoleLanguage::text ("cli.verdict.otherVersion", { { "device", device }, { "version", after }, { "expected", expected } });

        case Cause::notBack:
            // An indistinct outcome also has the cause notBack, but gets its own sentence with the
            // serial number, so it has to be tested before the general one.
            if (outcome.indistinct)
                return ConsoleLanguage::text ("cli.verdict.indistinct", { { "device", device }, { "serial", Console::printable (outcome.unit.serial) } });

            return ConsoleLanguage::text ("cli.verdict.notBack", { { "device", device } });
    }

    // Reached by a cause without a case above; the missing default lets a compiler warn of one.
    // The text claims nothing about what was written.
    return ConsoleLanguage::text ("cli.verdict.unknown", { { "device", device } });
}
