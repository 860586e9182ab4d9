/*
 * Maps the outcome of one unit's update to an exit code, a result name and a sentence for the
 * user. Verdict::of() first prepares the quoted device, the versions and the byte counts, then a
 * switch on the cause picks the code and the sentence. Several causes share one code, so the
 * sentence carries the difference. Some sentences come from the catalogue through verdictText(),
 * the others are put together here in English.
 */
#include "cli/Verdict.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ImageSignatureOutput.h"
#include "device/NodeAccess.h"

namespace
{

/// A verdict's sentence in the user's language (ConsoleLanguage::text).
juce::String verdictText (const char* key, std::initializer_list<std::pair<const char*, juce::String>> fields)
{
    return ConsoleLanguage::text (key, fields);
}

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
    // Used where the sentence is built here, for example '4096 of 65536 bytes'; the catalogue
    // sentences take the two counts as separate fields.
    const auto sent = juce::String (outcome.bytesDone) + " of " + juce::String (outcome.bytesTotal) + " bytes";
    // Derives the name from the code, so the two cannot disagree, and leaves checkedPath empty.
    const auto make = [] (ExitCode code, const juce::String& sentence) { return Verdict { code, nameOf (code), sentence }; };

    switch (outcome.cause)
    {
        case Cause::success:
            // The version is told just when the outcome was verified; otherwise the sentence stops
            // at the bytes written.
            return make (ExitCode::success, outcome.verified
                ? verdictText ("cli.verdict.verified", { { "device", device }, { "bytes", juce::String (outcome.bytesTotal) }, { "version", after } })
                : verdictText ("cli.verdict.written", { { "device", device }, { "bytes", juce::String (outcome.bytesTotal) } }));

        case Cause::upToDate:
            // Built without make(): the exit code is that of a success, but records must tell a
            // device that was left alone from one that was written, so the name is not nameOf
            // (code).
            return { ExitCode::success, "up_to_date",
                     verdictText ("cli.verdict.upToDate", { { "device", device }, { "version", before } }) };

        case Cause::signatureRefused:
            return make (ExitCode::signatureRefused, device + " was not written: "
                                                     + ImageSignatureOutput::refusal (image, "the image"));

        // 'expected' is the image's version and 'version' the device's: image 1.2 for a device at
        // 1.3 gives expected 1.2, version 1.3.
        case Cause::olderImage:
            return make (ExitCode::olderImage, verdictText ("cli.verdict.older", { { "expected", expected }, { "version", before } }));

        case Cause::noAccess:
            return make (ExitCode::cannotOpenDevice,
                         "this user may not open " + device + " (" + ConnectedDevice::idText (outcome.unit.vendorId, outcome.unit.productId)
                         + "; your groups: " + userGroupNames() + "); install the udev rule with 'sudo cp packaging/linux/70-device-updater.rules "
                           "/etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger', then plug the device in again.");

        case Cause::deviceBusy:
            return make (ExitCode::deviceBusy, verdictText ("cli.verdict.busy", { { "device", device } }));

        // Shares its code with noAccess and cannotOpen, although it was the lock that failed; the
        // difference shows in the sentence alone.
        case Cause::lockUnavailable:
            return make (ExitCode::cannotOpenDevice, "the lock of " + device + " could not be taken (" + Console::printable (outcome.lockProblem)
                                                     + "), so nothing was written; make the lock folder writable for this user, then run the command again.");

        case Cause::cannotOpen:
            return make (ExitCode::cannotOpenDevice, device + " was found but could not be opened; nothing was written. "
                                                     "Check that it is still connected and that you may open it (install the program's udev rule).");

        case Cause::writeFailed:
            return make (ExitCode::writeFailed, verdictText ("cli.verdict.writeFailed", { { "device", device }, { "done", juce::String (outcome.bytesDone) },
                                                                                  { "total", juce::String (outcome.bytesTotal) } }));

        // Shares writeFailed with a broken transfer: either way the device did not get the checked
        // firmware.
        case Cause::imageChanged:
            return make (ExitCode::writeFailed, "the image file changed while it was written into " + device + " (after " + sent
                                                + "), so the device did not get the checked firmware; leave the file unchanged and write it again.");

        // This cause and the next three share ExitCode::interrupted. Their sentences tell how far
        // the update was: nothing written, partly written, written but not finished, written but
        // not checked.
        case Cause::stoppedBeforeWriting:
            return make (ExitCode::interrupted, "stopped before anything was written; " + device + " was not changed.");

        case Cause::stopped:
            return make (ExitCode::interrupted, verdictText ("cli.verdict.stopped", { { "device", device }, { "done", juce::String (outcome.bytesDone) },
                                                                                  { "total", juce::String (outcome.bytesTotal) } }));

        case Cause::stoppedFinishing:
            return make (ExitCode::interrupted, "the firmware is written into " + device + ", but the wait for the device to finish the update "
                                                "was cut short and nothing was checked; leave the device connected until it has restarted.");

        case Cause::stoppedVerifying:
            return make (ExitCode::interrupted, "the firmware is written; the check of the version of " + device
                                                + " was stopped before the device answered.");

        // A device that answers with another version and one that does not come back both end as
        // notVerified; this sentence sets the version found beside the one expected.
        case Cause::otherVersion:
            return make (ExitCode::notVerified, verdictText ("cli.verdict.otherVersion", { { "device", device }, { "version", after }, { "expected", expected } }));

        case Cause::notBack:
            return make (ExitCode::notVerified, verdictText ("cli.verdict.notBack", { { "device", device } }));
    }

    // The switch has no default, so a compiler can point out a cause without a case. Such a cause
    // lands here and counts as a failed write, not as a success.
    return make (ExitCode::writeFailed, "the update of " + device + " ended in an unknown way; write it again.");
}
