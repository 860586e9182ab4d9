#include "device/HidWriteTimeout.h"

void setReportWriteTimeout (hid_device*, int)
{
    // The kernel's hidraw write waits up to 5 s for the device (USB_CTRL_SET_TIMEOUT).
}
