/*
 * Gives -1 for every path without looking at it, so callers must handle an unknown length.
 */
#include "device/OutputReportLength.h"

int outputReportLengthOf (const juce::String&)
{
    return -1;
}
