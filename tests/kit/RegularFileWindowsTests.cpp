// What RegularFile refuses on Windows: a device such as NUL, under any folder and extension, and
// a named pipe, at once (a pipe's other end might never write).

#include "kit/util/RegularFile.h"

#include <gtest/gtest.h>

#include <windows.h>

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

TEST (RegularFileWindows, ADeviceOrANamedPipeIsRefusedAtOnce)
{
    const auto pipeName = "\\\\.\\pipe\\device-updater-test-" + juce::String ((int) GetCurrentProcessId());
    const auto pipe = CreateNamedPipeW (pipeName.toWideCharPointer(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                        4096, 4096, 0, nullptr);
    ASSERT_NE (pipe, INVALID_HANDLE_VALUE);

    // The names as given: a pipe's name is no path juce::File keeps as it is.
    for (const auto& name : { juce::String ("NUL"), pipeName })
    {
        SCOPED_TRACE (name);
        auto file = RegularFile::open (name);
        EXPECT_FALSE (file.isOpen());
        EXPECT_EQ (file.getReason(), RegularFile::Reason::notRegular);
    }

    CloseHandle (pipe);
}
