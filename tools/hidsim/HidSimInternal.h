#pragma once

// Hooks between the simulator's registry and its preload front end (HidSimPreload.cpp),
// and the reader of the preload build's device file. Tests use only readDeviceFile.

#include "HidSim.h"

#include <iosfwd>

namespace hidsim::detail
{

/// One device as described by a configuration file, with a signature of its description:
/// an unchanged signature keeps the device (and its open handles, fault counters and
/// vanish state) as it is; a changed one plugs a fresh device in its place.
struct ConfiguredDevice
{
    DeviceConfig config;
    std::string signature;
    std::string receivedFile;   ///< `received`: this device's reports go here instead of HIDSIM_RECEIVED
};

/// The devices of a device file (the HIDSIM_CONFIG format in README.md), in file order.
/// Sections without a path are left out; unknown keys and lines outside a section are ignored.
std::vector<ConfiguredDevice> readDeviceFile (std::istream&);

/// Makes the registry hold exactly these devices (matched by path). Devices that are not
/// listed are unplugged and forgotten.
void syncDevices (const std::vector<ConfiguredDevice>&);

/// Set by the preload build: called at hid_init, at every hid_enumerate and at an open
/// before any enumeration, outside the registry lock.
extern void (*configHook)();

} // namespace hidsim::detail
