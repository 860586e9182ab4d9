#include "ui/StepTexts.h"

#include "device/NodeAccess.h"

juce::String StepTexts::stepText (const WindowSession& session, int s, const char* tableKey)
{
    using Kind = WindowSession::DeviceStatus::Kind;
    using Verification = WindowSession::Verification;
    const auto verification = session.getVerification();

    // A firmware file whose payload is not all there is a firmware file still: its
    // description says what is missing. A device found but closed to this user is not
    // waited for in vain: the text says how to open it. An older image, or the firmware the
    // device already runs, may still be written, knowingly. After an update of a format 2
    // image the device's answer is the verdict.
    const auto& image = session.getImage();
    const auto* key = s == fileInvalid && image.isComplete() && ! image.isWritable()           ? "step1.refused"
                    : s == fileInvalid && image.isValid()                                      ? "step1.incomplete"
                    : s == waitingForDevice && session.getDeviceStatus().kind == Kind::noAccess ? "step2.noAccess"
                    : s == readyToUpdate && session.isImageOlderThanDevice()                   ? "step3.older"
                    : s == readyToUpdate && session.isDeviceUpToDate()                         ? "step3.upToDate"
                    : s == finished && verification == Verification::pending                    ? "step4.verifying"
                    : s == finished && verification == Verification::verified                   ? "step4.verified"
                    : s == finished && verification == Verification::otherVersion               ? "step4.otherVersion"
                    : s == finished && verification == Verification::notBack                    ? "step4.notVerified"
                                                                                                : tableKey;

    return juce::translate (key).replace ("{advice}", juce::String (key) == "step2.noAccess" ? nodeAccessAdvice (session.getDeviceStatus().device.path) : juce::String())
                                .replace ("{seconds}", juce::String (session.getSecondsToFinish()))
                                .replace ("{version}", session.getVerificationAnswer())
                                .replace ("{expected}", session.getImage().getHeader().version)
                                .replace ("{device}", session.getDeviceStatus().version)
                                .replace ("{image}", session.getImage().getHeader().version);
}

juce::String StepTexts::failureComment (const WindowSession& session)
{
    using Cause = UnitUpdate::Cause;

    switch (session.getLastCause())
    {
        case Cause::deviceBusy:       return juce::translate ("step.err.alert.busy");
        case Cause::imageChanged:     return juce::translate ("step.err.alert.imageChanged");
        case Cause::deviceStalled:    return juce::translate ("step.err.alert.stalled");
        case Cause::otherReportLength:
            return juce::translate ("step.err.alert.reportLength").replace ("{bytes}", juce::String (session.getLastOutcome().reportLength));
        case Cause::lockUnavailable:  return juce::translate ("step.err.alert.lock").replace ("{problem}", session.getLastOutcome().lockProblem);
        default:                      break;
    }

    // A device that went away or failed: the cable is the likely cause.
    return juce::translate ("step.err.alert.comment");
}
