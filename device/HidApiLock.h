#pragma once

#include <juce_core/juce_core.h>

#include <hidapi.h>

#include <mutex>

/// hidapi keeps one process-wide error text that hid_init, hid_exit, hid_enumerate, hid_open
/// and hid_open_path free and replace without a lock. The program makes these calls on more
/// than one thread (the device search on the message thread, the version query's worker, the
/// write thread); each call holds this lock while it lasts. Reads and writes on an open
/// device keep their error with the device and need no lock.
std::mutex& hidApiLock();

/// hid_open_path, holding hidApiLock(). Null when the device cannot be opened.
hid_device* openHidPath (const juce::String& path);

/// hid_open by ids (first match, no serial number), holding hidApiLock().
hid_device* openHidIds (unsigned short vendorId, unsigned short productId);

/// hid_enumerate, holding hidApiLock(). Free the list with hid_free_enumeration.
hid_device_info* enumerateHid (unsigned short vendorId, unsigned short productId);
