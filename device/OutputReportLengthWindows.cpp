#include "device/OutputReportLength.h"

#include <windows.h>

// MinGW's HID headers declare C functions without saying so.
extern "C"
{
#include <hidsdi.h>
#include <hidpi.h>
}

int outputReportLengthOf (const juce::String& path)
{
    // No access asked for: the collection's capabilities are readable even when another
    // program has it open for writing.
    const auto handle = CreateFileW (path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return -1;

    int length = -1;
    PHIDP_PREPARSED_DATA preparsed = nullptr;

    if (HidD_GetPreparsedData (handle, &preparsed))
    {
        HIDP_CAPS caps {};

        if (HidP_GetCaps (preparsed, &caps) == HIDP_STATUS_SUCCESS)
            length = caps.OutputReportByteLength;

        HidD_FreePreparsedData (preparsed);
    }

    CloseHandle (handle);
    return length;
}
