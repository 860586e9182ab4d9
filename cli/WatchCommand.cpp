#include "cli/WatchCommand.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/StopPolicy.h"
#include "device/HidDevice.h"
#include "kit/usb/VekLibUSBManager.h"
#include "station/ArrivalWatch.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace
{

/// Lists the devices again on the message thread after each notification of the USB watcher,
/// and every second by itself (without a udev daemon no notification comes), and prints what
/// changed. Notifications that come while a listing is pending are folded into it.
/// `outputLost` runs on the message thread after a line could not be written.
class DeviceWatch final : public VekLibUSBManager::Listener,
                          private juce::AsyncUpdater,
                          private juce::Timer
{
public:
    DeviceWatch (const Console& out, bool json, std::function<void()> onOutputLost)
        : console (out), asJson (json), outputLost (std::move (onOutputLost)) {}

    ~DeviceWatch() override
    {
        stopTimer();
        cancelPendingUpdate();
    }

    /// Message thread: lists the devices there are now and prints them as "present".
    void start()
    {
        devices = listConnectedDevices (false);

        for (auto& device : devices)
            print ("present", device);

        startTimer (ArrivalWatch::lookAgainMs);
    }

    /// The watcher's thread.
    void usbDeviceChanged (int) override    { triggerAsyncUpdate(); }

private:
    void timerCallback() override    { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override
    {
        auto now = listConnectedDevices (false);
        const auto changes = compareDeviceLists (devices, now);

        for (auto& device : changes.removed)
            print ("removed", device);

        for (auto& device : changes.arrived)
            print ("arrived", device);

        devices = std::move (now);
    }

    void print (const juce::String& event, const ConnectedDevice& device) const
    {
        if (asJson)
            console.record (device.toRecord (event));
        else
            console.line (event.paddedRight (' ', 9) + device.toLine());

        if (console.outputLost())
            outputLost();
    }

    const Console& console;
    const bool asJson;
    const std::function<void()> outputLost;
    std::vector<ConnectedDevice> devices;
};

} // namespace

ExitCode runWatchCommand (const Invocation& invocation, const Console& console)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const HidDevice hidLayer;

    // Nothing is ever written into a device here: every request to stop ends the watch now.
    StopPolicy policy ({ {}, [messageManager] { messageManager->stopDispatchLoop(); }, {} });

    // Nobody reads what it prints any more: there is nothing left to do.
    DeviceWatch watch (console, invocation.has ("--json"), [&policy] { policy.request (StopPolicy::Request::outputLost); });

    auto* usb = VekLibUSBManager::getInstance();
    usb->addListener (&watch);

    for (auto& pair : knownDevicePairs)
        usb->watchDevice (pair.first, pair.second);

    // Listed after the watcher is listening: a change during the first listing is not lost.
    watch.start();
    messageManager->runDispatchLoop();

    // No listener is called once this returns; then the watcher can go.
    usb->unwatchAllDevices();
    VekLibUSBManager::deleteInstance();
    return ExitCode::success;
}
