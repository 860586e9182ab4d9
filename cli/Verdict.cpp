#include "cli/Verdict.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ImageSignatureOutput.h"
#include "device/NodeAccess.h"

namespace
{

juce::String quoted (const HidDeviceDescription& device)
{
    return "'" + Console::printable (device.path) + "'";
}

} // namespace

Verdict Verdict::of (const UnitUpdate::Outcome& outcome, const FirmwareImage& image)
{
    using Cause = UnitUpdate::Cause;

    const auto device = quoted (outcome.unit);
    const auto expected = Console::printable (image.getHeader().version);
    const auto before = Console::printable (outcome.versionBefore);
    const auto after = Console::printable (outcome.versionAfter);
    const auto sent = juce::String (outcome.bytesDone) + " of " + juce::String (outcome.bytesTotal) + " bytes";
    const auto make = [] (ExitCode code, const juce::String& sentence) { return Verdict { code, nameOf (code), sentence }; };

    switch (outcome.cause)
    {
        case Cause::success:
            return make (ExitCode::success, outcome.verified
                ? "the firmware was written into " + device + " (" + juce::String (outcome.bytesTotal) + " bytes) and the device reports version " + after + "."
                : "the firmware was written into " + device + " (" + juce::String (outcome.bytesTotal) + " bytes) and the device has finished the update.");

        case Cause::upToDate:
            return { ExitCode::success, "up_to_date",
                     device + " already reports version " + before + ", the image's, so nothing was written; add --reinstall to write it anyway." };

        case Cause::signatureRefused:
            return make (ExitCode::signatureRefused, device + " was not written: "
                                                     + ImageSignatureOutput::refusal (image, "the image"));

        case Cause::olderImage:
            return make (ExitCode::olderImage, "the image's firmware " + expected + " is older than the device's " + before
                                               + "; add --allow-older to write it anyway.");

        case Cause::noAccess:
            return make (ExitCode::cannotOpenDevice,
                         "this user may not open " + device + " (" + ConnectedDevice::idText (outcome.unit.vendorId, outcome.unit.productId)
                         + "; your groups: " + userGroupNames() + "). " + nodeAccessAdvice (outcome.unit.path));

        case Cause::deviceBusy:
            return make (ExitCode::deviceBusy, device + " is being written by another update; wait until it has finished, then run the command again.");

        case Cause::lockUnavailable:
            return make (ExitCode::cannotOpenDevice, "the lock of " + device + " could not be taken (" + Console::printable (outcome.lockProblem)
                                                     + "), so nothing was written; make the lock folder writable for this user, then run the command again.");

        case Cause::cannotOpen:
            return make (ExitCode::cannotOpenDevice, device + " was found but could not be opened; nothing was written. "
                                                     "Check that it is still connected and that you may open it (install the program's udev rule).");

        case Cause::writeFailed:
            return make (ExitCode::writeFailed, "writing the firmware into " + device + " failed after " + sent
                                                + "; the device needs the update again: check its USB connection, then write it again.");

        case Cause::imageChanged:
            return make (ExitCode::writeFailed, "the image file changed while it was written into " + device + " (after " + sent
                                                + "), so the device did not get the checked firmware; leave the file unchanged and write it again.");

        case Cause::stoppedBeforeWriting:
            return make (ExitCode::interrupted, "stopped before anything was written; " + device + " was not changed.");

        case Cause::stopped:
            return make (ExitCode::interrupted, "the firmware update of " + device + " was interrupted after " + sent
                                                + "; the device needs the update again: write it again.");

        case Cause::stoppedFinishing:
            return make (ExitCode::interrupted, "the firmware is written into " + device + ", but the wait for the device to finish the update "
                                                "was cut short and nothing was checked; leave the device connected until it has restarted.");

        case Cause::stoppedVerifying:
            return make (ExitCode::interrupted, "the firmware is written; the check of the version of " + device
                                                + " was stopped before the device answered.");

        case Cause::otherVersion:
            return make (ExitCode::notVerified, "the firmware was written into " + device + ", but the device reports version " + after
                                                + " instead of " + expected + "; check the device, then write it again.");

        case Cause::notBack:
            return make (ExitCode::notVerified, "the firmware was written into " + device + ", but the device did not come back and report "
                                                "its version in time, so the update is not verified; check the device before you use it.");
    }

    return make (ExitCode::writeFailed, "the update of " + device + " ended in an unknown way; write it again.");
}
