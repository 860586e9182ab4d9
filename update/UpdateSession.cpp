#include "update/UpdateSession.h"

#include "device/KnownDevices.h"
#include "device/NodeAccess.h"
#include "update/FirmwareVersion.h"

UpdateSession::UpdateSession()
    : accessCheck (mayOpenDeviceNode)
{
    writeThread.addListener (this);
}

UpdateSession::~UpdateSession()
{
    // Work already posted finds the session gone.
    masterReference.clear();

    writeThread.requestStop();
    writeThread.waitForThreadToExit (-1);
    writeThread.removeListener (this);
}

//==============================================================================
bool UpdateSession::openImage (const juce::String& path)
{
    if (updateInProgress)
        return false;

    cancelVerification();

    // An image whose payload cannot be sent whole is shown (its description says why) but
    // never gets as far as a device.
    const auto opened = image.open (path);

    if (! opened || ! image.isComplete())
        requestStep (fileInvalid);

    // The status line follows the device of any firmware file, even one that cannot be sent.
    if (opened)
        search();

    return true;
}

void UpdateSession::reloadImageTexts()
{
    if (image.isValid() && ! updateInProgress)
        image.readHeader();
}

//==============================================================================
juce::Array<HidDeviceDescription> UpdateSession::findMatchingDevices()
{
    juce::Array<HidDeviceDescription> matches;

    const auto addDevices = [&] (juce::uint16 vendorId, juce::uint16 productId, const juce::String& manufacturer, const juce::String& product)
    {
        const auto& table = hidDevice.findDevices (vendorId, productId, manufacturer, product);

        for (juce::HashMap<juce::String, HidDeviceDescription>::Iterator i (table); i.next();)
            matches.add (i.getValue());
    };

    const auto header = image.getHeader();

    if (header.vendorId != 0 && header.productId != 0)
    {
        addDevices (header.vendorId, header.productId, header.manufacturer, header.product);
        return matches;
    }

    // The first default pair with a device wins, as in the search of one device.
    for (auto [vendorId, productId] : defaultDevicePairs)
    {
        addDevices (vendorId, productId, {}, {});

        if (! matches.isEmpty())
            break;
    }

    return matches;
}

bool UpdateSession::findTargetDevice (HidDeviceDescription& description)
{
    return targetAmong (findMatchingDevices(), description);
}

bool UpdateSession::targetAmong (const juce::Array<HidDeviceDescription>& matches, HidDeviceDescription& description) const
{
    for (auto& match : matches)
    {
        if (chosenPath.isEmpty() || match.path == chosenPath)
        {
            description = match;
            return true;
        }
    }

    return false;
}

void UpdateSession::scheduleSearch()
{
    if (searchScheduled)
        return;

    if (searchRunning)
    {
        searchAgain = true;
        return;
    }

    searchScheduled = true;
    juce::Timer::callAfterDelay (1, [weak = self]
    {
        if (auto* session = weak.get())
        {
            session->searchScheduled = false;
            session->search();
        }
    });
}

void UpdateSession::search()
{
    if (updateInProgress)
        return;

    // This search answers every request made so far; an older version query still on its
    // way is dropped when it arrives.
    const auto generation = ++searchGeneration;
    searchRunning = false;
    searchAgain = false;

    DeviceStatus status;
    status.matches = findMatchingDevices();

    if (status.matches.size() > 1 && chosenPath.isEmpty())
        chosenPath = status.matches.getReference (0).path;

    if (! targetAmong (status.matches, status.device))
    {
        status.kind = DeviceStatus::Kind::none;
        showDeviceStatus (status);
        searchStep (waitingForDevice);
        return;
    }

    if (! accessCheck (status.device.path))
    {
        status.kind = DeviceStatus::Kind::noAccess;
        showDeviceStatus (status);

        if (image.isComplete())
            searchStep (waitingForDevice);

        return;
    }

    if (! image.isComplete())
    {
        status.kind = DeviceStatus::Kind::waitingForFile;
        showDeviceStatus (status);
        return;
    }

    if (! image.hasFormatVersion (2))
    {
        status.kind = DeviceStatus::Kind::found;
        showDeviceStatus (status);
        searchStep (readyToUpdate);
        return;
    }

    // A device may take its time to answer (or never do): ask it off the message thread.
    // The answer comes back with the rest of this search's result.
    searchRunning = true;
    status.kind = DeviceStatus::Kind::found;
    status.versionAsked = true;

    deviceQueries.add ([weak = self, generation, status]
    {
        auto answered = status;
        answered.version = HidDevice::queryVersionAt (status.device.path);

        juce::MessageManager::callAsync ([weak, generation, answered]
        {
            if (auto* session = weak.get())
                session->versionAnswered (generation, answered);
        });
    });
}

void UpdateSession::versionAnswered (int generation, const DeviceStatus& status)
{
    if (generation != searchGeneration)
        return;

    searchRunning = false;

    if (! updateInProgress)
    {
        const auto& version = status.version;
        showDeviceStatus (status);
        searchStep (readyToUpdate);

        // A device that is back but gives no answer yet may answer at the next search.
        if (verification == Verification::pending && version.isNotEmpty())
            endVerification (version.trim() == image.getHeader().version.trim() ? Verification::verified : Verification::otherVersion,
                             version);
    }

    searchEnded();
}

void UpdateSession::searchStep (int newStep)
{
    // While the check after an update waits, `finished` stays on screen until its verdict; a
    // firmware file that cannot be sent keeps `fileInvalid`, whatever the search finds.
    const bool imageUnusable = image.isValid() && ! image.isComplete();

    if (verification != Verification::pending && ! imageUnusable)
        requestStep (newStep);
}

void UpdateSession::searchEnded()
{
    if (std::exchange (searchAgain, false))
        scheduleSearch();
}

void UpdateSession::showDeviceStatus (DeviceStatus status)
{
    deviceStatus = std::move (status);
    tellListeners ([this] (Listener& l) { l.deviceStatusChanged (deviceStatus); });
}

//==============================================================================
bool UpdateSession::start()
{
    HidDeviceDescription device;

    if (updateInProgress || ! image.isComplete() || ! findTargetDevice (device) || ! accessCheck (device.path))
        return false;

    auto lock = std::make_unique<DeviceWriteLock> (device.path);

    // Without a lock folder (an unusual system) the update still runs: only a second writer
    // could interleave, and it could not lock either.
    if (lock->getResult() == DeviceWriteLock::Result::busy)
    {
        failure = Failure::deviceBusy;
        requestStep (failed);
        return false;
    }

    // From here a second start, a search or a new image waits for this update's end.
    writeLock = std::move (lock);
    cancelVerification();
    updateInProgress = true;
    failure = Failure::none;
    stopRequested = false;
    writeThread.setDevicePath (device.path);

    // A version query still on the device queue closes the device before the transfer opens it.
    deviceQueries.add ([weak = self]
    {
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* session = weak.get())
                session->beginTransfer();
        });
    });

    return true;
}

void UpdateSession::beginTransfer()
{
    if (writeThread.startUpdate())
        return;

    // The thread could not be started: nothing was written.
    updateEnded (stopRequested ? Failure::stopped : Failure::writeFailed);
}

void UpdateSession::stop()
{
    if (! updateInProgress)
        return;

    stopRequested = true;
    writeThread.requestStop();
}

void UpdateSession::handleUpdateEvent (juce::String name, const void* value, int valueSize)
{
    // Write thread, listener lock held: copy and post, in the order sent. Progress posts are
    // merged: while one waits, newer values only replace the one it will show.
    if (name == "progress")
    {
        float percent = 0.0f;
        std::memcpy (&percent, value, (size_t) juce::jlimit (0, (int) sizeof (percent), valueSize));
        latestProgress.store (percent);

        if (! progressPostWaiting.exchange (true))
        {
            juce::MessageManager::callAsync ([weak = self]
            {
                if (auto* session = weak.get())
                {
                    session->progressPostWaiting.store (false);
                    const auto newest = session->latestProgress.load();
                    session->tellListeners ([newest] (Listener& l) { l.progressChanged (newest); });
                }
            });
        }

        return;
    }

    // The seconds left of "StepUpdateWaitToFinish", the cause of "StepUpdateFail".
    std::int32_t number = 0;

    if (value != nullptr && valueSize > 0)
        std::memcpy (&number, value, (size_t) juce::jmin ((int) sizeof (number), valueSize));

    juce::MessageManager::callAsync ([weak = self, name, number]
    {
        if (auto* session = weak.get())
            session->handleNamedEvent (name, (int) number);
    });
}

void UpdateSession::handleNamedEvent (const juce::String& name, int value)
{
    using Cause = HID_Write_Thread::FailCause;

    if (name == "StepUpdateStart")               requestStep (starting);
    else if (name == "StepFlashWritting")        requestStep (writing);
    else if (name == "StepUpdateFinish")         updateEnded (Failure::none);
    else if (name == "StepUpdateFail")
    {
        updateEnded (value == (int) Cause::cannotOpen   ? Failure::cannotOpen
                   : value == (int) Cause::stopped      ? Failure::stopped
                   : value == (int) Cause::imageChanged ? Failure::imageChanged
                                                        : Failure::writeFailed);
    }
    else if (name == "StepUpdateWaitToFinish")
    {
        secondsToFinish = value;
        requestStep (waitingToFinish);
    }
}

void UpdateSession::updateEnded (Failure cause)
{
    updateInProgress = false;
    writeLock.reset();
    failure = cause;

    // Pending before `finished` is shown, so that the screen holds back its success alert.
    const bool check = cause == Failure::none && verifyAfterUpdate && image.hasFormatVersion (2);

    if (check)
    {
        verification = Verification::pending;
        verificationAnswer.clear();
        verificationDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, verificationTimeoutMs);
        ++verificationGeneration;
    }

    requestStep (cause == Failure::none ? finished : failed);

    if (check && verification == Verification::pending)
    {
        tellListeners ([] (Listener& l) { l.verificationChanged (Verification::pending); });
        scheduleSearch();
        checkAgainLater();
    }
}

void UpdateSession::checkAgainLater()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto left = (int) (verificationDeadline - now);

    juce::Timer::callAfterDelay (juce::jlimit (1, 1000, left), [weak = self, generation = verificationGeneration]
    {
        auto* session = weak.get();

        if (session == nullptr || generation != session->verificationGeneration
            || session->verification != Verification::pending)
            return;

        if ((int) (session->verificationDeadline - juce::Time::getMillisecondCounter()) <= 0)
            return session->endVerification (Verification::notBack, {});

        session->scheduleSearch();
        session->checkAgainLater();
    });
}

void UpdateSession::endVerification (Verification result, const juce::String& answer)
{
    verification = result;
    verificationAnswer = answer;
    tellListeners ([result] (Listener& l) { l.verificationChanged (result); });
}

void UpdateSession::cancelVerification()
{
    ++verificationGeneration;

    if (std::exchange (verification, Verification::none) == Verification::pending)
        tellListeners ([] (Listener& l) { l.verificationChanged (Verification::none); });
}

bool UpdateSession::isImageOlderThanDevice() const
{
    return deviceStatus.kind == DeviceStatus::Kind::found && deviceStatus.versionAsked
        && image.isValid() && FirmwareVersion::isOlder (image.getHeader().version, deviceStatus.version);
}

//==============================================================================
void UpdateSession::requestStep (int newStep)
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
