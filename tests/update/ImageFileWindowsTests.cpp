// Names that are no image files, as Windows has them: a device and a named pipe are refused at
// once, never read (a pipe's other end might never write).

#include "update/ImageFile.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (ImageFile, ADeviceOrANamedPipeIsNoImageFile)
{
    const auto pipeName = "\\\\.\\pipe\\device-updater-test-" + juce::String ((int) GetCurrentProcessId());
    const auto pipe = CreateNamedPipeW (pipeName.toWideCharPointer(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                        4096, 4096, 0, nullptr);
    ASSERT_NE (pipe, INVALID_HANDLE_VALUE);

    for (const auto& name : { juce::String ("NUL"), pipeName })
    {
        SCOPED_TRACE (name);
        ImageFile file (name);
        EXPECT_FALSE (file.isOpen());
        EXPECT_EQ (file.getProblem(), ImageFile::Problem::notRegular);
    }

    CloseHandle (pipe);
}
