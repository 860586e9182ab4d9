#include "device/ReportDescriptor.h"

#include <windows.h>

// MinGW's HID headers declare the functions without C linkage.
extern "C"
{
#include <hidsdi.h>
#include <hidpi.h>
}

int ReportDescriptor::unnumberedOutputReportBytesAt (const juce::String& path)
{
    // No access is asked: the interface's capabilities need none, and another program may
    // hold the device.
    const auto device = ::CreateFileW (path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);

    if (device == INVALID_HANDLE_VALUE)
        return -1;

    int bytes = -1;
    PHIDP_PREPARSED_DATA preparsed = nullptr;

    if (::HidD_GetPreparsedData (device, &preparsed))
    {
        HIDP_CAPS caps {};

        // The length counts the report id byte, 0 for a device that numbers no report.
        if (::HidP_GetCaps (preparsed, &caps) == HIDP_STATUS_SUCCESS)
            bytes = caps.OutputReportByteLength > 0 ? (int) caps.OutputReportByteLength - 1 : 0;

        ::HidD_FreePreparsedData (preparsed);
    }

    ::CloseHandle (device);
    return bytes;
}
