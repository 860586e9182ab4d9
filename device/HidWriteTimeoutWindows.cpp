/*
 * Passes a positive write limit to hidapi's Windows backend; otherwise it changes nothing.
 */
#include "device/HidWriteTimeout.h"

#include <hidapi_winapi.h>

void setReportWriteTimeout (hid_device* device, int milliseconds)
{
    if (device != nullptr && milliseconds > 0)
        hid_winapi_set_write_timeout (device, static_cast<unsigned long> (milliseconds));
}
