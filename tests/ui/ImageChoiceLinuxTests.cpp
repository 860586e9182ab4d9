// Files chosen in the window that are no image files, as Linux has them: a FIFO would block
// the message thread for ever if the image were opened by a blocking open.

#include "ui/ScreenTestSupport.h"

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class ImageChoice : public ScreenFixture {};

TEST_F (ImageChoice, AFifoChosenAsTheImageIsNotAFirmwareFileAndNeverBlocks)
{
    hidsim::SampleImage image;
    hidsim::addDevice (deviceFor (image));
    openScreen();

    const auto fifo = home.getFolder().getChildFile ("firmware.bin");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Should the open block, a writer comes to let it go, and the test fails.
    std::promise<void> chosen;
    std::atomic<bool> writerCame { false };
    auto writer = std::async (std::launch::async, [&, returned = chosen.get_future()]
    {
        if (returned.wait_for (std::chrono::seconds (30)) == std::future_status::ready)
            return;

        writerCame = true;
        ::close (::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    });

    screen->fileChosen (fifo);
    chosen.set_value();
    writer.wait();
    settleSearch();

    EXPECT_FALSE (writerCame) << "the open waited for a writer";
    EXPECT_EQ (screen->getStep(), (int) fileInvalid);
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_FALSE (screen->getSession().getImage().isValid());
    EXPECT_EQ (screen->getSession().getImage().getFileProblem(), RegularFile::Reason::notRegular);
}
