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

    const auto device = quotedNode (outcome.writtenPath.isNotEmpty() ? outcome.writtenPath : outcome.unit.path);
    const bool checked = outcome.versionAfter.isNotEmpty();
    // "the device" where it was written, or "the device, back at '...'," after it moved.
    const bool moved = checked && outcome.unit.path != outcome.writtenPath && outcome.writtenPath.isNotEmpty();
    const auto answering = moved ? "the device, back at " + quotedNode (outcome.unit.path) + "," : juce::String ("the device");
    const auto expected = Console::printable (image.getHeader().version);
    const auto before = Console::printable (outcome.versionBefore);
    const auto after = Console::printable (outcome.versionAfter);
    const auto sent = juce::String (outcome.bytesDone) + " of " + juce::String (outcome.bytesTotal) + " bytes";

    switch (outcome.cause)
    {
        case Cause::success:
            if (! outcome.verified)
                return ConsoleLanguage::text ("cli.verdict.written", { { "device", device }, { "bytes", juce::String (outcome.bytesTotal) } });

            if (moved)
                return "the firmware was written into " + device + " (" + juce::String (outcome.bytesTotal) + " bytes) and " + answering + " reports version " + after + ".";

            return ConsoleLanguage::text ("cli.verdict.verified", { { "device", device }, { "bytes", juce::String (outcome.bytesTotal) }, { "version", after } });

        case Cause::upToDate:
            return ConsoleLanguage::text ("cli.verdict.upToDate", { { "device", device }, { "version", before } });

        case Cause::signatureRefused:
            return device + " was not written: "
                   + ImageSignatureOutput::refusal (image, "the image");

        case Cause::olderImage:
            return ConsoleLanguage::text ("cli.verdict.older", { { "expected", expected }, { "version", before } });

        case Cause::noAccess:
            return "this user may not open " + device + " (" + ConnectedDevice::idText (outcome.unit.vendorId, outcome.unit.productId)
                   + "; your groups: " + userGroupNames() + "). " + nodeAccessAdvice (outcome.unit.path);

        case Cause::deviceBusy:
            return ConsoleLanguage::text ("cli.verdict.busy", { { "device", device } });

        case Cause::lockUnavailable:
            return "the lock of " + device + " could not be taken (" + Console::printable (outcome.lockProblem)
                   + "), so nothing was written; make the lock folder writable for this user, then run the command again.";

        case Cause::cannotOpen:
            return device + " was found but could not be opened; nothing was written. "
                   "Check that it is still connected and that you may open it (install the program's udev rule).";

        case Cause::otherReportLength:
            return device + " takes output reports of " + juce::String (outcome.reportLength) + " bytes, not the 65 bytes of an update: it is "
                   "another part (collection) of the unit or another kind of device, so nothing was written; choose the unit's update "
                   "interface with --device (see 'list --all').";

        case Cause::writeFailed:
            return ConsoleLanguage::text ("cli.verdict.writeFailed", { { "device", device }, { "done", juce::String (outcome.bytesDone) },
                                                                       { "total", juce::String (outcome.bytesTotal) } });

        case Cause::deviceStalled:
            return device + " stopped taking reports after " + sent + " (it took none for " + juce::String (HidDevice::reportWriteTimeoutMs / 1000)
                   + " s); the device needs the update again: unplug it, connect it again in its update mode and write it again.";

        case Cause::imageChanged:
            return "the image file changed while it was checked, so nothing was written into " + device
                   + "; leave the file unchanged and run the command again.";

        case Cause::stoppedBeforeWriting:
            return "stopped before anything was written; " + device + " was not changed.";

        case Cause::stopped:
            return ConsoleLanguage::text ("cli.verdict.stopped", { { "device", device }, { "done", juce::String (outcome.bytesDone) },
                                                                   { "total", juce::String (outcome.bytesTotal) } });

        case Cause::stoppedFinishing:
            return "the firmware is written into " + device + ", but the wait for the device to finish the update "
                   "was cut short and nothing was checked; leave the device connected until it has restarted.";

        case Cause::stoppedVerifying:
            return "the firmware is written; the check of the version of " + device
                   + " was stopped before the device answered.";

        case Cause::otherVersion:
            if (moved)
                return "the firmware was written into " + device + ", but " + answering + " reports version " + after
                       + " instead of " + expected + "; check the device, then write it again.";

            return ConsoleLanguage::text ("cli.verdict.otherVersion", { { "device", device }, { "version", after }, { "expected", expected } });

        case Cause::notBack:
            if (outcome.indistinct)
                return "the firmware was written into " + device + ", but the device shares its serial "
                       + Console::printable (outcome.unit.serial) + " with another connected device and did not "
                       "come back at " + device + ", so it cannot be told apart and the update is not verified; "
                       "check the device before you use it.";

            return ConsoleLanguage::text ("cli.verdict.notBack", { { "device", device } });
    }

    return "the update of " + device + " ended in an unknown way; write it again.";
}
