// What RegularFile refuses on Windows: a device such as NUL, under any folder and extension.

#include "kit/util/RegularFile.h"

#include <gtest/gtest.h>

TEST (RegularFileWindows, AReservedDeviceNameIsRefused)
{
    // "NUL" in any folder is the null device, as a user who types `--notes-en NUL` gets it.
    for (auto* name : { "NUL", "nul.txt" })
    {
        SCOPED_TRACE (name);
        auto device = RegularFile::open (juce::File::getCurrentWorkingDirectory().getChildFile (name));
        EXPECT_EQ (device.getState(), RegularFile::State::refused);
        EXPECT_TRUE (device.getProblem().startsWith ("it is a device")) << device.getProblem();
        EXPECT_FALSE (device.readAll (16).has_value());
    }
}
