#include "update/ImageFiles.h"
#include "update/UpdateSession.h"
#include "ui/MessageLoop.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

namespace
{

/// The steps a session showed, in order.
struct StepRecorder final : public UpdateSession::Listener
{
    void stepShown (int step) override                                   { steps.push_back (step); }
    void deviceStatusChanged (const UpdateSession::DeviceStatus& s) override { statuses.push_back (s.kind); }

    std::vector<int> steps;
    std::vector<UpdateSession::DeviceStatus::Kind> statuses;
};

/// The device an image names, at `path`.
hidsim::DeviceConfig deviceFor (const hidsim::SampleImage& image, const std::string& path)
{
    hidsim::DeviceConfig device;
    device.vendorId = image.vendorId;
    device.productId = image.productId;
    device.manufacturer = L"VEK";
    device.product = L"Sample Device";
    device.path = path;
    return device;
}

} // namespace

TEST (UpdateSession, StepsOfAWholeUpdateWithoutAnyWindow)
{
    struct Case
    {
        const char* name;
        std::function<void (hidsim::DeviceConfig&)> fault;
        std::vector<int> steps;
        std::size_t dataReports;
    };

    const Case cases[] {
        { "success",           [] (hidsim::DeviceConfig&) {},                                    { readyToUpdate, starting, writing, finished }, 36 },
        { "write failure",     [] (hidsim::DeviceConfig& d) { d.failAtReport = 10; d.failCount = 5; }, { readyToUpdate, starting, writing, failed },   10 },
        { "refused open",      [] (hidsim::DeviceConfig& d) { d.refuseOpen = true; },             { readyToUpdate, starting, failed },            0 },
        { "device gone at 20", [] (hidsim::DeviceConfig& d) { d.vanishAfterReport = 20; },        { readyToUpdate, starting, writing, failed },   20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage image;
        image.formatVersion = 0;
        image.payloadSize = 540 * 4;
        auto device = deviceFor (image, "sim:session");
        c.fault (device);
        hidsim::addDevice (device);

        UpdateSession session;
        StepRecorder recorder;
        session.addListener (&recorder);

        ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
        ASSERT_TRUE (session.start());
        EXPECT_FALSE (session.start()) << "one update at a time";
        EXPECT_TRUE (pumpUntil ([&] { return ! session.isUpdateRunning(); }));

        EXPECT_EQ (recorder.steps, c.steps);
        EXPECT_EQ (session.getStep(), c.steps.back());
        EXPECT_EQ (hidsim::state (device.path).reports.size(), c.dataReports);
        EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
        session.removeListener (&recorder);
    }

    hidsim::reset();
}

TEST (UpdateSession, SearchFindsTheImagesDeviceOrReportsNone)
{
    hidsim::reset();
    testsupport::TempFolder folder;
    hidsim::SampleImage image; // format 2: the version is asked
    auto device = deviceFor (image, "sim:search");
    device.versionText = "3.1.4";

    UpdateSession session;
    StepRecorder recorder;
    session.addListener (&recorder);

    ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
    EXPECT_EQ (session.getDeviceStatus().kind, UpdateSession::DeviceStatus::Kind::none);
    EXPECT_EQ (recorder.steps, std::vector<int> { waitingForDevice });
    EXPECT_FALSE (session.start()) << "no device, nothing starts";

    hidsim::addDevice (device);
    session.scheduleSearch();
    ASSERT_TRUE (pumpUntil ([&] { return ! session.isSearchPending(); }));

    const auto& status = session.getDeviceStatus();
    EXPECT_EQ (status.kind, UpdateSession::DeviceStatus::Kind::found);
    EXPECT_EQ (status.device.path, "sim:search");
    EXPECT_TRUE (status.versionAsked);
    EXPECT_EQ (status.version, "3.1.4");
    EXPECT_EQ (recorder.steps, (std::vector<int> { waitingForDevice, readyToUpdate }));

    session.removeListener (&recorder);
    hidsim::reset();
}
