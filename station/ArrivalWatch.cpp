/*
 * Registers for USB plug events when some mechanism can report them, and watches either the
 * image's own id pair or each default pair.
 */
#include "station/ArrivalWatch.h"

#include "device/KnownDevices.h"
#include "update/FirmwareImage.h"

ArrivalWatch::ArrivalWatch (const FirmwareImage& image, std::function<void()> changed)
    : onChange (std::move (changed))
{
    auto* usb = VekLibUSBManager::getInstance();
    if (! usb->hasHotplugSupport() && ! usb->hasSystemMonitor())
        return;

    const auto& header = image.getHeader();
    usb->addListener (this);

    if (header.vendorId != 0 && header.productId != 0)
        usb->watchDevice (header.vendorId, header.productId);
    else
        for (auto& pair : defaultDevicePairs)
            usb->watchDevice (pair.first, pair.second);
}

ArrivalWatch::~ArrivalWatch()
{
    // Empties the listener list too; no listener is called once this returns.
    VekLibUSBManager::getInstance()->unwatchAllDevices();
    VekLibUSBManager::deleteInstance();
    // Comes last: the watcher can no longer trigger an update, so this drops the final pending
    // one.
    cancelPendingUpdate();
}
