// Files that are not regular files, as Linux has them: a FIFO, a device node, a folder.

#include "update/FirmwareImage.h"
#include "update/ImageFiles.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST (FirmwareImage, OnlyRegularFilesAreImages)
{
    testsupport::TempFolder folder;

    // A FIFO would block open() until some other process writes to it.
    const auto fifo = folder.file ("image.bin").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);

    auto opened = std::async (std::launch::async, [&] { FirmwareImage image; return image.open (fifo); });

    if (opened.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "opening a FIFO blocked";
        ::close (::open (fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK)); // lets the reader go
    }

    EXPECT_FALSE (opened.get());

    for (const char* other : { "/dev/null", "/" })
    {
        FirmwareImage image;
        EXPECT_FALSE (image.open (other)) << other;
        EXPECT_FALSE (image.isValid()) << other;
    }

    // A link to a real image is still one.
    const auto real = folder.write ("real.bin", hidsim::SampleImage {}.build());
    const auto link = folder.file ("link.bin");
    ASSERT_TRUE (juce::File (real).createSymbolicLink (link, true));
    FirmwareImage image;
    EXPECT_TRUE (image.open (link.getFullPathName()));
}
