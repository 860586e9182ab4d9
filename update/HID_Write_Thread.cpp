#include "HID_Write_Thread.h"

#include "FirmwareImage.h"
#include "device/DeviceClaim.h"
#include "device/HidApiLock.h"
#include "device/HidDevice.h"
#include "device/HidWriteTimeout.h"
#include "device/InputDrain.h"
#include "device/OutputReportLength.h"
#include "kit/util/SystemSleep.h"

#include <array>
#include <chrono>

HID_Write_Thread::HID_Write_Thread (FirmwareImage* imageToWrite)
    : juce::Thread ("HID_Write_Thread"),
      image (imageToWrite),
      secondBlockPause ([this] { wait (5000); })
{
}

HID_Write_Thread::~HID_Write_Thread()
{
    requestStop();
    waitForThreadToExit (-1);
}

void HID_Write_Thread::setDevicePath (const juce::String& path)
{
    devicePath = path;
}

void HID_Write_Thread::setSecondBlockPause (std::function<void()> pause)
{
    secondBlockPause = std::move (pause);
}

bool HID_Write_Thread::startUpdate()
{
    return startUpdate (image != nullptr ? image->getChecked() : nullptr);
}

bool HID_Write_Thread::startUpdate (std::shared_ptr<const CheckedImage> bytesToWrite)
{
    // A run that sent its final event is only returning: give it the moment it needs.
    if (isThreadRunning() && ! waitForThreadToExit (1000))
        return false;

    checked = std::move (bytesToWrite);
    pauseAfterSecondBlock = checked != nullptr
                         && checked->getHeader().product == "Tarvonel"
                         && checked->getHeader().manufacturer == "VEK";

    // The transfer asks for the highest ordinary priority. A real-time thread (RealtimeOptions)
    // would need SCHED_RR, which a desktop user is normally refused, and JUCE then does not
    // start the thread at all; the transfer is paced by hid_write, not by scheduling latency.
    return startThread (juce::Thread::Priority::highest);
}

void HID_Write_Thread::requestStop()
{
    // The thread's own exit flag is cleared by startThread: this one survives it.
    stopRequested.store (true);
    signalThreadShouldExit();
    notify();
}

juce::String HID_Write_Thread::getLockProblem() const
{
    const juce::ScopedLock sl (problemLock);
    return lockProblem;
}

void HID_Write_Thread::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listeners.getLock());

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void HID_Write_Thread::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listeners.getLock());
    listeners.removeFirstMatchingValue (listener);
    listeners.minimiseStorageOverheads();
}

void HID_Write_Thread::sendUpdateEvent (const juce::String& name, const void* value, int valueSize)
{
    const auto eventName = name;
    const juce::ScopedLock sl (listeners.getLock());

    // Newest first. A listener may remove listeners during its call: the position is pulled
    // back inside the shortened list before every step, so the walk never passes its end.
    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->handleUpdateEvent (eventName, value, valueSize);
        i = juce::jmin (i, listeners.size());
    }
}

void HID_Write_Thread::run()
{
    blocksWritten.store (0);

    {
        const DeviceClaim claim (devicePath, DeviceClaim::Purpose::write);

        if (claim.isHeld())
        {
            runClaimed (claim);
        }
        else if (claim.getResult() == DeviceClaim::Result::busy)
        {
            sendFail (FailCause::deviceBusy);
        }
        else
        {
            {
                const juce::ScopedLock sl (problemLock);
                lockProblem = claim.getProblem();
            }

            sendFail (FailCause::lockUnavailable);
        }
    }

    // The stop asked for this run is used up; the next run starts afresh.
    stopRequested.store (false);
}

void HID_Write_Thread::runClaimed (const DeviceClaim& claim)
{
    wait (startDelayMs);

    if (shouldStop())
    {
        sendFail (FailCause::stopped);
        return;
    }

    sendUpdateEvent ("StepUpdateStart");
    float progress = 0.0f;
    sendUpdateEvent ("progress", &progress, sizeof (progress));

    // A report of another length would be padded or cut by the system: never written.
    const auto length = outputReportLengthOf (devicePath);
    reportLength.store (length);

    if (length >= 0 && length != reportSize)
    {
        sendFail (FailCause::otherReportLength);
        return;
    }

    // The node the claim locked, not one made again at its path since.
    auto* device = claim.openDevice();

    if (device == nullptr)
    {
        sendFail (FailCause::cannotOpen);
        return;
    }

    setReportWriteTimeout (device, HidDevice::reportWriteTimeoutMs);
    sendUpdateEvent ("StepFlashWritting");

    allowSystemSleep (false);
    const auto outcome = checked != nullptr ? writeBlocks (device, *checked) : Outcome::failed;
    hid_close (device);
    allowSystemSleep (true);

    if (checked == nullptr)
        return sendFail (FailCause::imageChanged);

    if (outcome != Outcome::written)
        return sendFail (outcome == Outcome::stopped ? FailCause::stopped
                       : outcome == Outcome::stalled ? FailCause::deviceStalled
                                                     : FailCause::writeFailed);

    waitAfterUpdate (checked->getPostUpdateDelaySeconds());
    sendUpdateEvent ("StepUpdateFinish");
}

void HID_Write_Thread::sendFail (FailCause cause)
{
    const auto value = static_cast<std::int32_t> (cause);
    sendUpdateEvent ("StepUpdateFail", &value, sizeof (value));
}

HID_Write_Thread::Outcome HID_Write_Thread::writeBlocks (hid_device* device, const CheckedImage& bytes)
{
    std::array<unsigned char, reportSize> report {};
    report[1] = 0x01;

    // Input the device queued before the transfer must not be taken as an answer later. A
    // device that keeps sending is drained for a bounded time only: the transfer reads nothing.
    InputDrain::drain (device);
    hid_set_nonblocking (device, 0);

    // The checked bytes, in memory that nothing changes: no file is read while reports go out.
    const auto* block = bytes.getSentBytes();
    const auto blockCount = bytes.getBlockCount();
    std::uint32_t blocksDone = 0;
    auto progressDue = juce::Time::getMillisecondCounterHiRes() + progressInterval;

    while (blocksDone < blockCount)
    {
        for (int packet = 0; packet < blockSize / packetDataSize; ++packet)
        {
            if (shouldStop())
                return Outcome::stopped;

            report[2] = static_cast<unsigned char> (packet);
            std::copy_n (block + packet * packetDataSize, packetDataSize, report.begin() + 5);

            if (const auto written = writeReport (device, report.data()); written != Outcome::written)
                return written;
        }

        if (blocksDone == 1 && pauseAfterSecondBlock && secondBlockPause)
            secondBlockPause();

        ++blocksDone;
        block += blockSize;
        blocksWritten.store (blocksDone, std::memory_order_relaxed);

        // At most once a frame: a fast device would otherwise spend the listeners' time per block.
        if (blocksDone == blockCount || progressInterval <= 0 || juce::Time::getMillisecondCounterHiRes() >= progressDue)
        {
            const auto progress = static_cast<float> (blocksDone * 100.0 / blockCount);
            sendUpdateEvent ("progress", &progress, sizeof (progress));
            progressDue = juce::Time::getMillisecondCounterHiRes() + progressInterval;
        }
    }

    return blocksDone > 0 ? Outcome::written : Outcome::failed;
}

HID_Write_Thread::Outcome HID_Write_Thread::writeReport (hid_device* device, const unsigned char* report)
{
    using Clock = std::chrono::steady_clock;
    // A write that failed only after (nearly) the whole write timeout was not taken in time; the
    // margin is for clocks that end a wait early.
    const auto stalledAfter = std::chrono::milliseconds (HidDevice::reportWriteTimeoutMs * 4 / 5);

    for (int attempt = 0; attempt < attemptsPerReport; ++attempt)
    {
        const auto began = Clock::now();

        if (hid_write (device, report, reportSize) >= 0)
            return Outcome::written;

        // The report may still be on its way out: writing it again could send it twice.
        if (Clock::now() - began >= stalledAfter)
            return Outcome::stalled;
    }

    return Outcome::failed;
}

void HID_Write_Thread::waitAfterUpdate (int delaySeconds)
{
    // Every block is written: a stop only cuts this wait short. A longer delay from the file
    // would keep the program waiting for days.
    using Clock = std::chrono::steady_clock;
    const auto seconds = juce::jlimit (0, maxPostUpdateDelaySeconds, delaySeconds);
    const auto end = Clock::now() + std::chrono::seconds (seconds);
    std::int32_t secondsShown = -1;

    while (! shouldStop())
    {
        const auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count();

        if (remainingMs <= 0)
            return;

        const auto secondsLeft = static_cast<std::int32_t> ((remainingMs + 999) / 1000);

        if (secondsLeft != secondsShown)
            sendUpdateEvent ("StepUpdateWaitToFinish", &secondsLeft, sizeof (secondsLeft));

        secondsShown = secondsLeft;
        wait (static_cast<int> (remainingMs - (secondsLeft - 1) * 1000));
    }
}
