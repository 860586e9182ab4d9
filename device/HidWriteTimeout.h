#pragma once

#include <hidapi.h>

/// Lets a write on `device` wait up to `milliseconds` for the device to take the report before
/// it fails. On Windows hidapi's own limit is 1000 ms (hid_winapi_set_write_timeout changes it);
/// Linux's hidraw node has its own limit of 5 s, which this leaves as it is.
void setReportWriteTimeout (hid_device* device, int milliseconds);
