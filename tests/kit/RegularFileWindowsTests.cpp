// What RegularFile refuses on Windows: devices such as NUL, and named pipes (never waited for).

#include "kit/util/RegularFile.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (RegularFileWindows, DevicesAndNamedPipesAreRefusedAtOnce)
{
    auto device = RegularFile::open (juce::File ("\\\\.\\NUL"));
    EXPECT_EQ (device.getState(), RegularFile::State::refused);
    EXPECT_EQ (device.getProblem(), "it is a device (such as NUL, CON or a serial port), not a file");

    // A pipe whose server never answers: opening it by name must not wait for it.
    const auto name = juce::String ("\\\\.\\pipe\\device-updater-test-") + juce::String (static_cast<int> (GetCurrentProcessId()));
    const auto server = CreateNamedPipeW (name.toWideCharPointer(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    ASSERT_NE (server, INVALID_HANDLE_VALUE);

    auto pipe = RegularFile::open (juce::File (name));
    EXPECT_EQ (pipe.getState(), RegularFile::State::refused);
    EXPECT_EQ (pipe.getProblem(), "it is a named pipe, not a file");
    EXPECT_FALSE (pipe.readAll (16).has_value());

    CloseHandle (server);
}
