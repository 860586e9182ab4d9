#include "device/ReportDescriptor.h"

#include "device/OutputReportLength.h"

int ReportDescriptor::unnumberedOutputReportBytesAt (const juce::String& path)
{
    // The system's length counts the report id byte, which a device that numbers no report
    // takes as 0.
    const auto length = outputReportLengthOf (path);
    return length > 0 ? length - 1 : length;
}
