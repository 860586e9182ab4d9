#include "HID_Write_Thread.h"

#include "FirmwareImage.h"
#include "kit/util/SystemSleep.h"

#include <hidapi.h>

#include <array>
#include <limits>

HID_Write_Thread::HID_Write_Thread (FirmwareImage* imageToWrite)
    : juce::Thread ("HID_Write_Thread"),
      image (imageToWrite),
      secondBlockPause ([] { juce::Thread::sleep (5000); })
{
}

HID_Write_Thread::~HID_Write_Thread()
{
    stopThread (2000);
}

void HID_Write_Thread::setDevicePath (const juce::String& path)
{
    devicePath = path;
}

void HID_Write_Thread::setSecondBlockPause (std::function<void()> pause)
{
    secondBlockPause = std::move (pause);
}

void HID_Write_Thread::startUpdate()
{
    if (isThreadRunning())
        return;

    pauseAfterSecondBlock = image != nullptr
                         && image->getHeader().product == "Tarvonel"
                         && image->getHeader().manufacturer == "VEK";

    // The transfer asks for the highest ordinary priority. A real-time thread (RealtimeOptions)
    // would need SCHED_RR, which a desktop user is normally refused, and JUCE then does not
    // start the thread at all; the transfer is paced by hid_write, not by scheduling latency.
    startThread (juce::Thread::Priority::highest);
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
    if (threadShouldExit())
        return;

    wait (startDelayMs);

    sendUpdateEvent ("StepUpdateStart");
    float progress = 0.0f;
    sendUpdateEvent ("progress", &progress, sizeof (progress));

    std::array<unsigned char, blockSize> block {};
    std::array<unsigned char, reportSize> report {};
    report[1] = 0x01;

    auto* device = hid_open_path (devicePath.toRawUTF8());

    if (device == nullptr)
    {
        sendUpdateEvent ("StepUpdateFail");
        return;
    }

    sendUpdateEvent ("StepFlashWritting");

    std::array<std::uint8_t, FirmwareImage::postUpdateBlockSize> postUpdateBlock {};
    FirmwareImage::Header header;

    if (image != nullptr)
    {
        header = image->getHeader();
        postUpdateBlock = image->getPostUpdateBlock();
    }

    allowSystemSleep (false);

    int blocksSent = 0;

    if (image != nullptr && image->isValid())
    {
        image->seekTo (1);
        const auto blockCount = static_cast<std::uint32_t> (header.payloadSize) / static_cast<std::uint32_t> (blockSize);

        // Input the device queued before the transfer must not be taken as an answer later.
        std::array<unsigned char, reportSize> input {};
        hid_set_nonblocking (device, 1);
        while (hid_read (device, input.data(), 64) > 0) {}
        hid_set_nonblocking (device, 0);

        auto bytesRead = image->read (block.data(), blockSize);

        for (std::uint32_t blocksDone = 0; bytesRead > 0 && blocksDone < blockCount;)
        {
            if (bytesRead < blockSize)
                std::fill (block.begin() + bytesRead, block.end(), 0);

            for (int packet = 0; packet < blockSize / packetDataSize; ++packet)
            {
                report[2] = static_cast<unsigned char> (packet);
                std::copy_n (block.begin() + packet * packetDataSize, packetDataSize, report.begin() + 5);

                int attempts = 1;

                while (hid_write (device, report.data(), reportSize) < 0)
                {
                    if (++attempts > attemptsPerReport)
                    {
                        hid_close (device);
                        allowSystemSleep (true);
                        sendUpdateEvent ("StepUpdateFail");
                        return;
                    }
                }
            }

            ++blocksSent;

            if (blocksDone == 1 && pauseAfterSecondBlock && secondBlockPause)
                secondBlockPause();

            bytesRead = image->read (block.data(), blockSize);
            ++blocksDone;

            progress = static_cast<float> (blocksDone * 100.0 / blockCount);
            sendUpdateEvent ("progress", &progress, sizeof (progress));
        }
    }

    hid_close (device);
    allowSystemSleep (true);

    if (blocksSent == 0)
    {
        sendUpdateEvent ("StepUpdateFail");
        return;
    }

    const auto delaySeconds = FirmwareImage::postUpdateDelaySeconds (postUpdateBlock);

    if (delaySeconds > 0)
    {
        // About 24.8 days at most: a longer delay from the file stays a finite wait.
        const auto delayMs = juce::jmin (static_cast<juce::int64> (delaySeconds) * 1000,
                                         static_cast<juce::int64> (std::numeric_limits<int>::max()));
        wait (static_cast<int> (delayMs));
    }

    sendUpdateEvent ("StepUpdateFinish");
}
