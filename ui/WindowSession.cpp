#include "ui/WindowSession.h"

#include "device/NodeAccess.h"
#include "update/FirmwareVersion.h"

WindowSession::WindowSession()
    : accessCheck (mayOpenDeviceNode)
{
    deviceSearch.setListener (this);
    deviceSearch.setImage (&image);
}

WindowSession::~WindowSession()
{
    masterReference.clear();
    unit.reset();
}

void WindowSession::setAccessCheck (std::function<bool (const juce::String&)> check)
{
    accessCheck = check;
    deviceSearch.setAccessCheck (std::move (check));
}

//==============================================================================
bool WindowSession::openImage (const juce::String& path)
{
    if (isUpdateRunning())
        return false;

    cancelVerification();
    unit.reset();

    // A large payload is hashed off the message thread; the window stays responsive meanwhile.
    const auto generation = ++imageGeneration;
    const bool checkLater = juce::File (path).getSize() > payloadCheckedAtOnce;

    if (std::exchange (imageBeingChecked, false))
        deviceSearch.setPaused (false);

    // An image whose payload cannot be sent whole is shown (its description says why) but
    // never gets as far as a device.
    const auto opened = checkLater ? image.openWithoutDigest (path) : image.open (path);

    if (! opened || (checkLater ? ! image.isComplete() : ! image.isWritable()))
        requestStep (fileInvalid);

    if (opened && image.isComplete() && checkLater)
    {
        // No search finds the device for an image that is not yet known to be whole.
        imageBeingChecked = true;
        deviceSearch.setPaused (true);

        imageChecks.add ([weak = self, generation, path]
        {
            auto read = std::make_shared<ImageFileRead::Result> (ImageFileRead::of (path, FirmwareImage::payloadOf));

            juce::MessageManager::callAsync ([weak, generation, read]
            {
                if (auto* session = weak.get())
                    session->imageChecked (generation, *read);
            });
        });

        return true;
    }

    // The status line follows the device of any firmware file, even one that cannot be sent.
    if (opened)
        search();

    return true;
}

void WindowSession::imageChecked (int generation, const ImageFileRead::Result& read)
{
    // Another image was opened meanwhile.
    if (generation != imageGeneration)
        return;

    imageBeingChecked = false;
    image.adoptRead (read);
    tellListeners ([] (Listener& l) { l.imageDescriptionChanged(); });

    if (! image.isWritable())
        requestStep (fileInvalid);

    deviceSearch.setPaused (false);
    search();
}

void WindowSession::reloadImageTexts()
{
    if (image.isValid() && ! isUpdateRunning())
        image.readHeader();
}

void WindowSession::search()
{
    if (isUpdateRunning() || imageBeingChecked)
        return;

    updateAskVersion();
    deviceSearch.search();
}

void WindowSession::scheduleSearch()
{
    updateAskVersion();
    deviceSearch.scheduleSearch();
}

void WindowSession::devicesChanged()
{
    scheduleSearch();

    if (unit != nullptr)
        unit->devicesChanged();
}

void WindowSession::searchEnded (const DeviceSearch::Result& result)
{
    if (isUpdateRunning())
        return;

    using Kind = DeviceStatus::Kind;
    DeviceStatus status { Kind::none, result.device, result.matches, result.versionAsked, result.version };

    // With several devices and none chosen, the first is chosen, so that its removal never
    // moves the update to another device.
    if (result.matches.size() > 1 && deviceSearch.getChosenDevice().isEmpty())
        deviceSearch.chooseDevice (result.matches.getReference (0).path);

    switch (result.kind)
    {
        case DeviceSearch::Result::Kind::notSearched:
            return;

        case DeviceSearch::Result::Kind::none:
            showDeviceStatus (status);
            return searchStep (waitingForDevice);

        case DeviceSearch::Result::Kind::noAccess:
            status.kind = Kind::noAccess;
            showDeviceStatus (status);

            if (image.isWritable())
                searchStep (waitingForDevice);

            return;

        case DeviceSearch::Result::Kind::found:
            status.kind = image.isWritable() ? Kind::found : Kind::waitingForFile;
            showDeviceStatus (status);

            if (image.isWritable())
                searchStep (readyToUpdate);

            return;
    }
}

void WindowSession::searchStep (int newStep)
{
    // While the check after an update waits, `finished` stays on screen until its verdict; a
    // firmware file that cannot be sent keeps `fileInvalid`, whatever the search finds.
    const bool imageUnusable = image.isValid() && ! image.isWritable();

    if (verification != Verification::pending && ! imageUnusable)
        requestStep (newStep);
}

void WindowSession::showDeviceStatus (DeviceStatus status)
{
    deviceStatus = std::move (status);
    tellListeners ([this] (Listener& l) { l.deviceStatusChanged (deviceStatus); });
}

//==============================================================================
bool WindowSession::start()
{
    HidDeviceDescription target;

    if (isUpdateRunning() || imageBeingChecked || ! image.isWritable() || ! deviceSearch.findTarget (target)
        || ! accessCheck (target.path))
        return false;

    cancelVerification();
    unit.reset();

    UnitUpdate::Options options;
    options.verify = verifyAfterUpdate;
    options.verificationTimeoutMs = verificationTimeoutMs;
    options.mayOpen = accessCheck;
    // The screen told the user what the device runs; a click on Start is the decision.
    options.allowOlder = true;
    options.reinstall = true;
    options.versionAsked = deviceStatus.kind == DeviceStatus::Kind::found && deviceStatus.versionAsked
                           && deviceStatus.device.path == target.path;
    options.versionBefore = deviceStatus.version;

    lastOutcome = {};
    deviceSearch.setPaused (true);
    deviceSearch.forget();

    unit = std::make_unique<UnitUpdate> (image, target, options, static_cast<UnitUpdate::Listener&> (*this));
    unit->start();
    return true;
}

void WindowSession::stop()
{
    if (unit != nullptr)
        unit->stop();
}

void WindowSession::cancelVerification()
{
    if (verification != Verification::pending)
        return;

    // The unit's own check ends (unitEnded tells Verification::none).
    if (unit != nullptr && ! unit->hasEnded())
        unit->stop();
    else
        setVerification (Verification::none);
}

//==============================================================================
void WindowSession::unitPhaseChanged (UnitUpdate&, UnitUpdate::Phase phase)
{
    using Phase = UnitUpdate::Phase;

    if (phase == Phase::starting)
        requestStep (starting);
    else if (phase == Phase::writing)
        requestStep (writing);
    else if (phase == Phase::waitingForUnit)
    {
        transferEnded();

        // Pending before `finished` is shown, so that the screen holds back its success alert.
        setVerification (Verification::pending);
        requestStep (finished);
        scheduleSearch();
    }
}

void WindowSession::unitProgress (UnitUpdate&, juce::int64 bytesDone, juce::int64 bytesTotal)
{
    const auto percent = bytesTotal > 0 ? (float) ((double) bytesDone * 100.0 / (double) bytesTotal) : 0.0f;
    tellListeners ([percent] (Listener& l) { l.progressChanged (percent); });
}

void WindowSession::unitFinishing (UnitUpdate&, int secondsLeft)
{
    secondsToFinish = secondsLeft;
    requestStep (waitingToFinish);
}

void WindowSession::unitEnded (UnitUpdate&, const UnitUpdate::Outcome& outcome)
{
    using Cause = UnitUpdate::Cause;
    lastOutcome = outcome;
    const bool checked = verification == Verification::pending;
    transferEnded();

    switch (outcome.cause)
    {
        case Cause::success:
            if (! checked)
                return requestStep (finished);

            showAnswerOf (outcome);
            return setVerification (Verification::verified);

        case Cause::stoppedFinishing:
            return requestStep (finished);

        case Cause::otherVersion:
            showAnswerOf (outcome);
            return setVerification (Verification::otherVersion);

        case Cause::notBack:           return setVerification (Verification::notBack);
        case Cause::stoppedVerifying:  return setVerification (Verification::none);

        case Cause::upToDate:
        case Cause::olderImage:
        case Cause::noAccess:
            return;

        case Cause::signatureRefused:   // Start is never enabled for such an image
            return requestStep (fileInvalid);

        case Cause::deviceBusy:
        case Cause::lockUnavailable:
        case Cause::cannotOpen:
        case Cause::otherReportLength:
        case Cause::writeFailed:
        case Cause::deviceStalled:
        case Cause::imageChanged:
        case Cause::stoppedBeforeWriting:
        case Cause::stopped:
            return requestStep (failed);
    }
}

void WindowSession::showAnswerOf (const UnitUpdate::Outcome& outcome)
{
    // The status line shows the unit where it came back, with its answer (the screen redraws
    // it with the verdict).
    deviceStatus.kind = DeviceStatus::Kind::found;
    deviceStatus.device = outcome.unit;
    deviceStatus.versionAsked = true;
    deviceStatus.version = outcome.versionAfter;
}

void WindowSession::transferEnded()
{
    deviceSearch.setPaused (false);
}

void WindowSession::updateAskVersion()
{
    // A format 2 image's device is asked for its version, except while the check after an
    // update waits: the unit itself is asked then.
    deviceSearch.setAskVersion (image.isComplete() && image.hasFormatVersion (2) && verification != Verification::pending);
}

void WindowSession::setVerification (Verification result)
{
    verification = result;

    updateAskVersion();
    tellListeners ([result] (Listener& l) { l.verificationChanged (result); });
}

//==============================================================================
bool WindowSession::isUpdateRunning() const noexcept
{
    // The firmware is in flux, or the device is finishing with it.
    return unit != nullptr && (unit->isTransferring() || unit->getPhase() == UnitUpdate::Phase::finishing);
}

bool WindowSession::isImageOlderThanDevice() const
{
    return deviceStatus.kind == DeviceStatus::Kind::found && deviceStatus.versionAsked
        && image.isValid() && FirmwareVersion::isOlder (image.getHeader().version, deviceStatus.version);
}

bool WindowSession::isDeviceUpToDate() const
{
    return deviceStatus.kind == DeviceStatus::Kind::found && deviceStatus.versionAsked
        && image.isValid() && FirmwareVersion::isSame (image.getHeader().version, deviceStatus.version);
}

void WindowSession::requestStep (int newStep)
{
    if (step == finished)
    {
        if (newStep != readyToUpdate)
            step = newStep;
        return;
    }

    if (step == failed && (newStep == selectFile || newStep == waitingForDevice))
        return;

    step = newStep;
    tellListeners ([newStep] (Listener& l) { l.stepShown (newStep); });
}
