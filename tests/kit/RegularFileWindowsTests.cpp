// What RegularFile refuses on Windows: devices such as NUL, and named pipes (never waited for).

#include "kit/util/RegularFile.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (RegularFileWindows, AReservedDeviceNameIsRefused)
{
    // "NUL" in any folder is the null device, as a user who types `--notes-en NUL` gets it.
    for (auto* name : { "NUL", "nul.txt", "CON" })
    {
        SCOPED_TRACE (name);
        auto device = RegularFile::open (juce::File::getCurrentWorkingDirectory().getChildFile (name));
        EXPECT_EQ (device.getState(), RegularFile::State::refused);
        EXPECT_TRUE (device.getProblem().startsWith ("it is a device")) << device.getProblem();
        EXPECT_FALSE (device.readAll (16).has_value());
    }
}

TEST (RegularFileWindows, ANamedPipeIsRefusedWithoutWaitingForItsServer)
{
    const auto name = juce::String ("\\\\.\\pipe\\device-updater-test-") + juce::String (static_cast<int> (GetCurrentProcessId()));

    if (juce::File (name).getFullPathName() != name)
        GTEST_SKIP() << "juce::File spells " << name << " as " << juce::File (name).getFullPathName() << ", so no name given reaches a pipe";

    // A pipe whose server never answers: opening it by name must not wait for it.
    const auto server = CreateNamedPipeW (name.toWideCharPointer(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE (server, INVALID_HANDLE_VALUE);

    auto pipe = RegularFile::open (juce::File (name));
    EXPECT_EQ (pipe.getState(), RegularFile::State::refused);
    EXPECT_EQ (pipe.getProblem(), "it is a named pipe, not a file");
    EXPECT_FALSE (pipe.readAll (16).has_value());

    CloseHandle (server);
}
