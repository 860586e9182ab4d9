// HidCommandChannel against the simulated device (tools/hidsim): the reports and the framed
// command exchange, what the device sees byte for byte, and the lookups over its enumeration.

#include "device/HidCommandChannel.h"

#include "device/SimulatedUpdater.h"

#include <HidSim.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    using hidsim::Report;

    using simulatedupdater::devicePath;
    using simulatedupdater::updaterDevice;

    // 0xEE is 238, a value countingBlock first reaches at index 237. The guarded blocks below hold
    // at most 150 bytes, so a guard byte found among their data can only have come from beyond the
    // block.
    constexpr std::uint8_t guardByte = 0xEE;

    /// A device that answers every framed packet at once, so no read waits for its time-out.
    hidsim::DeviceConfig answeringDevice()
    {
        auto c = updaterDevice();
        // sendData reads one answer after each packet it writes, so the responder returns exactly
        // one zero report per write, whatever was written. A second one would stay queued and show
        // up as pendingInput.
        c.responder = [] (const Report&) { return std::vector<Report> { Report (64, 0) }; };
        return c;
    }

    // There is no range check: from + count must not exceed the report's size. In a 65-byte report
    // the framed data starts at 9, so 56 bytes from there reach exactly to the end.
    Report bytesOf (const Report& r, size_t from, size_t count)
    {
        return Report (r.begin() + (long) from, r.begin() + (long) (from + count));
    }

    /// 1, 2, 3 ... (never zero), so that copied bytes and zero filling tell apart.
    std::vector<std::uint8_t> countingBlock (size_t size)
    {
        std::vector<std::uint8_t> block (size);

        // The remainder keeps values within 1..250: index 249 gives 250 and index 250 starts again
        // at 1. A plain cast of 1 + i would give zero at index 255.
        for (size_t i = 0; i < size; ++i)
            block[i] = (std::uint8_t) (1 + i % 250);

        return block;
    }

    /// One answer packet of the framed exchange, as hidapi delivers it (no report id).
    Report answerPacket (int countOrPosition, int lengthByte, const std::vector<std::uint8_t>& data)
    {
        // Offsets are one lower than in a written packet, which has the report id in front: the
        // count or position lies big-endian in bytes 4 to 6, the length in byte 7 and the data
        // from 8. The length byte is set independently of the data, so a test can announce 0xFF
        // while at most 56 bytes are copied. Bytes 0 to 3 stay zero.
        Report p (64, 0);
        p[4] = (std::uint8_t) (countOrPosition >> 16);
        p[5] = (std::uint8_t) (countOrPosition >> 8);
        p[6] = (std::uint8_t) countOrPosition;
        p[7] = (std::uint8_t) lengthByte;
        std::copy (data.begin(), data.begin() + (long) std::min<size_t> (data.size(), 56), p.begin() + 8);
        return p;
    }

    // The simulator's devices and call counters outlive a single test, so they are cleared on both
    // sides of it. Objects local to a test body are destroyed before TearDown, so their devices
    // are closed before the reset.
    class HidCommandChannelSimTest : public testing::Test
    {
    protected:
        void SetUp() override     { hidsim::reset(); }
        void TearDown() override  { hidsim::reset(); }
    };
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, KeepsTheHidLayerUpAndClosesItsDeviceWhenDestroyed)
{
    hidsim::addDevice (updaterDevice());

    {
        // The enclosing block ends the channel's life before the last two checks. The device is
        // deliberately left open, so that closing it falls to the destructor.
        HidCommandChannel channel;
        EXPECT_EQ (hidsim::hidInitCalls(), 1);

        channel.describeAllDevices();
        EXPECT_TRUE (channel.openPath (juce::String (devicePath)));

        {
            // A second user of the HID layer comes and goes while the channel holds an open
            // device. Its destructor must not end the layer, and its constructor must not start it
            // again.
            HidDevice search;
            search.findDevices (0, 0);
        }

        EXPECT_EQ (hidsim::hidInitCalls(), 1);
        EXPECT_EQ (hidsim::hidExitCalls(), 0) << "the layer ended under the open channel";
    }

    EXPECT_EQ (hidsim::hidExitCalls(), 1);
    EXPECT_EQ (hidsim::state (devicePath).openHandles, 0) << "a device left open is closed on destruction";
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, SendDataFramesTheBlockWithoutReadingPastIt)
{
    struct Packet
    {
        // 'f' marks the first packet, 'l' the last and 'm' those between. A block that fits in one
        // packet is sent as 'f'.
        char kind;
        // The first packet carries the number of packets, the later ones their position counted
        // from 1. The length byte is 56 in the first packet even when the block is shorter, while
        // the last one gives its real length.
        int countOrPosition, lengthByte;
        size_t sliceStart, sliceLength;  // bytes of the block this packet carries
    };

    struct Case
    {
        size_t blockLength;
        std::vector<Packet> packets;
    };

    // With 150 bytes, three packets carry 56, 56 and 38: the first says 3, the middle one is
    // position 1 and the last is position 2 with length 38. The 112-byte case shows that an exact
    // multiple of 56 gets no empty packet at the end, and the 20-byte case that the length byte
    // stays 56.
    const Case cases[] =
    {
        { 100, { { 'f', 2, 56, 0, 56 }, { 'l', 1, 44, 56, 44 } } },
        { 20,  { { 'f', 1, 56, 0, 20 } } },
        { 56,  { { 'f', 1, 56, 0, 56 } } },
        { 112, { { 'f', 2, 56, 0, 56 }, { 'l', 1, 56, 56, 56 } } },
        { 150, { { 'f', 3, 56, 0, 56 }, { 'm', 1, 56, 56, 56 }, { 'l', 2, 38, 112, 38 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block of " + std::to_string (c.blockLength) + " bytes");
        // SetUp runs once for the whole test, so each case resets the simulator itself; otherwise
        // the reports of the previous block would be counted with this one.
        hidsim::reset();
        hidsim::addDevice (answeringDevice());

        HidCommandChannel hid;
        ASSERT_TRUE (hid.openPath (juce::String (devicePath)));

        // The block sits in front of guard bytes that must never reach the device.
        auto memory = countingBlock (c.blockLength);
        // The 64 guard bytes exceed a packet's 56 data bytes. Code that copied a full packet from
        // a short block would therefore pick up 0xEE from valid memory and fail the comparison,
        // instead of reading outside the vector.
        memory.resize (c.blockLength + 64, guardByte);

        EXPECT_EQ (hid.sendData (memory.data(), (int) c.blockLength), 0);

        const auto s = hidsim::state (devicePath);
        // This has to stop the case when it fails, because the loop below indexes the reports by
        // the expected packet count.
        ASSERT_EQ (s.reports.size(), c.packets.size());
        EXPECT_EQ (s.pendingInput, 0u) << "one answer is read after every packet";

        for (size_t k = 0; k < c.packets.size(); ++k)
        {
            SCOPED_TRACE ("packet " + std::to_string (k));
            const auto& expected = c.packets[k];
            const auto& r = s.reports[k];

            // 65 bytes are the report id, which is 0, and 64 bytes of packet: two command letters,
            // the kind, a zero, three bytes of count or position, the length and 56 of data.
            ASSERT_EQ (r.size(), 65u);
            EXPECT_EQ (r[0], 0);
            EXPECT_EQ (r[1], 'S');
            EXPECT_EQ (r[2], 'D');
            EXPECT_EQ (r[3], expected.kind);
            EXPECT_EQ (r[4], 0);
            EXPECT_EQ ((r[5] << 16) | (r[6] << 8) | r[7], expected.countOrPosition);
            EXPECT_EQ (r[8], expected.lengthByte);

            EXPECT_EQ (bytesOf (r, 9, expected.sliceLength),
                       Report (memory.begin() + (long) expected.sliceStart,
                               memory.begin() + (long) (expected.sliceStart + expected.sliceLength)));
            // The rest of the packet must be zero. For the 20-byte block that is 36 bytes,
            // although its length byte says 56.
            EXPECT_EQ (bytesOf (r, 9 + expected.sliceLength, 56 - expected.sliceLength),
                       Report (56 - expected.sliceLength, 0));
        }
    }
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, RequestDataAssemblesPacketsWithinTheOutputBuffer)
{
    const auto payload = countingBlock (132);
    // The 16-byte command header: a four-letter name, then little-endian fields. The 7 in byte 6
    // sits where setPreset puts its preset index.
    const std::vector<std::uint8_t> header { 'P', 'R', 'E', 'S', 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    struct Case
    {
        const char* name;
        std::vector<Report> answer;
        size_t outSize;
        // The returned total and the bytes compared differ in the hostile case: the call reports a
        // full buffer of 150, but only the first packet's 56 bytes are compared with the payload.
        int expectedTotal;
        size_t expectedFilled;  // leading bytes of `out` that must equal the payload
    };

    auto slice = [&] (size_t from, size_t count)
    {
        return std::vector<std::uint8_t> (payload.begin() + (long) from, payload.begin() + (long) (from + count));
    };

    // The first packet announces three, the others carry positions 1 and 2, and 56 + 56 + 20 gives
    // the 132 bytes of the payload.
    const std::vector<Report> threePackets { answerPacket (3, 56, slice (0, 56)),
                                             answerPacket (1, 56, slice (56, 56)),
                                             answerPacket (2, 20, slice (112, 20)) };

    // The first packet announces 0xFFFFFF packets though six exist, and each claims 255 data bytes
    // where 56 fit. The total must still stop at the output size.
    std::vector<Report> hostile;

    for (int k = 0; k < 6; ++k)
        hostile.push_back (answerPacket (k == 0 ? 0xFFFFFF : k, 0xFF, slice (0, 56)));

    // With room for 100 bytes the first packet fills 56 and the second may add just 44. When five
    // packets are announced and one comes, the call returns the 56 bytes received, and with no
    // answer it returns 0.
    const Case cases[] =
    {
        { "three packets",                   threePackets, 4096, 132, 132 },
        { "output ends inside packet 2",     threePackets, 100,  100, 100 },
        { "hostile count and length bytes",  hostile,      150,  150, 56 },
        { "fewer packets than announced",    { answerPacket (5, 56, slice (0, 56)) }, 4096, 56, 56 },
        { "no answer",                       {},           4096, 0,   0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();

        auto config = updaterDevice();
        // The answer is captured by value, so the responder stored in the simulator owns its
        // packets. Writes other than a 'G', 'D' request get no reply.
        config.responder = [answer = c.answer] (const Report& r)
        {
            return r.size() > 2 && r[1] == 'G' && r[2] == 'D' ? answer : std::vector<Report> {};
        };
        hidsim::addDevice (config);

        HidCommandChannel hid;
        ASSERT_TRUE (hid.openPath (juce::String (devicePath)));

        // requestData is told outSize, not the vector's real size, so the 64 guard bytes behind it
        // reveal a write beyond the limit.
        std::vector<std::uint8_t> out (c.outSize + 64, guardByte);
        EXPECT_EQ (hid.requestData (header.data(), out.data(), c.outSize), c.expectedTotal);

        EXPECT_EQ (std::vector<std::uint8_t> (out.begin(), out.begin() + (long) c.expectedFilled), slice (0, c.expectedFilled));
        EXPECT_EQ (std::vector<std::uint8_t> (out.begin() + (long) c.outSize, out.end()),
                   std::vector<std::uint8_t> (64, guardByte)) << "nothing is written past the output buffer";

        const auto s = hidsim::state (devicePath);
        ASSERT_GE (s.reports.size(), 1u);

        // A request is a single packet with the header at byte 9. Bytes 3 to 8, where sendData
        // puts kind, count and length, stay zero here.
        Report request (65, 0);
        request[1] = 'G';
        request[2] = 'D';
        std::copy (header.begin(), header.end(), request.begin() + 9);
        EXPECT_EQ (s.reports[0], request);
    }
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, CommandExchangeBuildsHeadersAndBoundsAnswers)
{
    // Captured by reference, so each step below can change what the device answers next without
    // adding it again. It must outlive the channel, which is declared later and so destroyed
    // first.
    std::vector<Report> nextAnswer;

    auto config = updaterDevice();
    config.responder = [&nextAnswer] (const Report& r)
    {
        // Packets of a sent block get a zero report each, so that nextAnswer is kept for the
        // requests that ask for data.
        if (r.size() > 2 && r[1] == 'S' && r[2] == 'D')
            return std::vector<Report> { Report (64, 0) };

        return nextAnswer;
    };
    hidsim::addDevice (config);

    HidCommandChannel hid;
    ASSERT_TRUE (hid.openPath (juce::String (devicePath)));

    // A name longer than 40 bytes is cut to 40, and the header says so.
    const std::string longName (50, 'n');
    hid.setName (longName.c_str(), (int) longName.size());

    auto s = hidsim::state (devicePath);
    // The 16-byte header and the 40 name bytes fill the 56 data bytes of one packet exactly. The
    // name therefore starts at 9 + 16 = 25.
    ASSERT_EQ (s.reports.size(), 1u);
    EXPECT_EQ (bytesOf (s.reports[0], 9, 8), (Report { 'N', 'A', 'M', 'E', 40, 0, 0, 0 }));
    EXPECT_EQ (bytesOf (s.reports[0], 25, 40), Report (40, 'n'));

    // All presets: index 0xFFFF, length 280, six packets for 296 bytes.
    const auto preset = countingBlock (280);
    EXPECT_FALSE (hid.setPreset (preset.data(), (int) preset.size(), -1));
    s = hidsim::state (devicePath);
    // Seven reports are the name packet and six for the preset: 16 + 280 = 296 bytes, of which
    // five packets take 280 and the last the remaining 16, at position 5.
    ASSERT_EQ (s.reports.size(), 7u);
    EXPECT_EQ (bytesOf (s.reports[1], 3, 6), (Report { 'f', 0, 0, 0, 6, 56 }));
    // Length and index are little-endian, unlike the packet count: 280 is 0x0118 and goes out as
    // 0x18, 0x01. Index -1 becomes 0xFFFF.
    EXPECT_EQ (bytesOf (s.reports[1], 9, 8), (Report { 'P', 'R', 'E', 'S', 0x18, 0x01, 0xFF, 0xFF }));
    EXPECT_EQ (bytesOf (s.reports[6], 3, 6), (Report { 'l', 0, 0, 0, 5, 16 }));

    // Name answers: a length inside 1..39 is copied, anything else gives zeros.
    struct NameCase { int lengthField; std::string expected; };

    for (const auto& c : { NameCase { 5, "Hello" }, NameCase { 40, "" }, NameCase { 0, "" } })
    {
        SCOPED_TRACE (c.lengthField);
        // The text is 40 characters long, so header and text fill one packet. Length 40 is thus
        // refused for its value and not because bytes are missing.
        std::vector<std::uint8_t> data { 'N', 'A', 'M', 'E', (std::uint8_t) c.lengthField, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        for (auto ch : std::string ("Hello, this name is long enough to fill."))
            data.push_back ((std::uint8_t) ch);
        nextAnswer = { answerPacket (1, 56, data) };

        std::vector<std::uint8_t> name (HidCommandChannel::nameSize + 8, guardByte);
        EXPECT_EQ (hid.getName (name.data()), 0);

        std::vector<std::uint8_t> expected (c.expected.begin(), c.expected.end());
        // The order matters: the first resize pads the name with zeros to its full size, the
        // second appends the eight guard bytes that getName must leave untouched.
        expected.resize (HidCommandChannel::nameSize, 0);
        expected.resize (HidCommandChannel::nameSize + 8, guardByte);
        EXPECT_EQ (name, expected);
    }

    // A preset answer whose length field claims more than the record holds.
    {
        auto data = countingBlock (16 + 112);
        data[4] = 0x2C; data[5] = 0x01;  // 300
        nextAnswer = { answerPacket (3, 56, std::vector<std::uint8_t> (data.begin(), data.begin() + 56)),
                       answerPacket (1, 56, std::vector<std::uint8_t> (data.begin() + 56, data.begin() + 112)),
                       answerPacket (2, 16, std::vector<std::uint8_t> (data.begin() + 112, data.end())) };

        const auto record = hid.getPreset (3);
        // A record is 296 bytes, header and 280 of preset, however much arrives. Here 128 bytes
        // come, so the remaining 168 must be zero, and the claimed 300 must not enlarge it.
        ASSERT_EQ (record.getSize(), 296u);
        const auto* bytes = static_cast<const std::uint8_t*> (record.getData());
        EXPECT_EQ (std::vector<std::uint8_t> (bytes, bytes + 128), data) << "header and the 112 bytes that came";
        EXPECT_EQ (std::vector<std::uint8_t> (bytes + 128, bytes + 296), std::vector<std::uint8_t> (168, 0));
    }

    // Status bits from answer bytes 8 and 9.
    struct StatusCase { std::uint8_t byte8, byte9; int expected; };

    // Any nonzero byte 8 sets bit 0 and any nonzero byte 9 sets bit 1: 7 and 0 give 1, while 1 and
    // 9 give 3.
    for (const auto& c : { StatusCase { 0, 0, 0 }, StatusCase { 7, 0, 1 }, StatusCase { 0, 1, 2 }, StatusCase { 1, 9, 3 } })
    {
        Report answer (64, 0);
        answer[8] = c.byte8;
        answer[9] = c.byte9;
        nextAnswer = { answer };
        EXPECT_EQ (hid.getStatus(), c.expected);
    }

    hid.closeDevice();
    EXPECT_EQ (hid.getStatus(), -1);
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, ReportWrappersNeedAnOpenDevice)
{
    // The device is present but not yet opened, so a write that slipped past the open check would
    // show in its writeCalls.
    hidsim::addDevice (updaterDevice());
    HidCommandChannel hid;

    std::uint8_t buffer[65] {};
    EXPECT_EQ (hid.writeReport (buffer, sizeof (buffer)), -1);
    EXPECT_EQ (hid.readReport (buffer, 64), -1);
    EXPECT_EQ (hid.readReport (buffer, 64, 0), -1);
    EXPECT_EQ (hid.sendFeatureReport (buffer, sizeof (buffer)), -1);
    EXPECT_EQ (hid.getFeatureReport (buffer, sizeof (buffer)), -1);

    // The exchange skips its writes and reads and works on zeros.
    std::uint8_t answer[64] {};
    EXPECT_EQ (hid.requestData (buffer, answer, sizeof (answer)), 0);
    EXPECT_TRUE (hid.selectPreset (2));
    EXPECT_EQ (hid.getValues().getSize(), (size_t) HidCommandChannel::valuesSize);
    EXPECT_EQ (hidsim::state (devicePath).writeCalls, 0);

    ASSERT_TRUE (hid.openIds (0x0483, 0x5750));
    EXPECT_EQ (hid.writeReport (buffer, sizeof (buffer)), 65);
    hidsim::queueInput (devicePath, Report (64, 0x42));
    EXPECT_EQ (hid.readReport (buffer, 64), 64);
    EXPECT_EQ (buffer[63], 0x42);

    // The open fails because no such device exists, yet the previous device is closed all the
    // same: openPath does not fall back to it.
    EXPECT_FALSE (hid.openPath ("sim/none"));
    EXPECT_FALSE (hid.isOpen());
    EXPECT_EQ (hidsim::state (devicePath).openHandles, 0) << "opening another device closes the one open";
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, ListingOperationsUseExactIdsAndKeepTheirEnumeration)
{
    auto a = updaterDevice();
    hidsim::addDevice (a);

    auto b = updaterDevice();
    b.vendorId = 0x1234;
    b.productId = 0x00AB;
    // Without a manufacturer the description keeps both separators, hence the two spaces before
    // "Bare" below. The product id is padded to four lowercase hex digits.
    b.hasManufacturer = false;
    b.product = L"Bare";
    b.path = "sim/bare";
    hidsim::addDevice (b);

    HidCommandChannel hid;

    EXPECT_EQ (hid.describeAllDevices(), juce::StringArray ({ "0483:5750 VEK DFU Updater", "1234:00ab  Bare" }));

    // The cache was filled by describeAllDevices above and keeps the order in which the devices
    // were added. Indexes outside it, negative ones included, give nullptr.
    ASSERT_NE (hid.getCachedDevice (1), nullptr);
    EXPECT_STREQ (hid.getCachedDevice (1)->path, "sim/bare");
    EXPECT_EQ (hid.getCachedDevice (2), nullptr);
    EXPECT_EQ (hid.getCachedDevice (-1), nullptr);

    // An empty manufacturer or product matches anything, whereas a given one must agree.
    EXPECT_EQ (hid.findDevicePaths (0x0483, 0x5750, "", ""), juce::StringArray (devicePath.c_str()));
    EXPECT_EQ (hid.findDevicePaths (0x0483, 0x5750, "VEK", "DFU Updater"), juce::StringArray (devicePath.c_str()));
    EXPECT_TRUE (hid.findDevicePaths (0x0483, 0x5750, "VEK", "Other").isEmpty());
    EXPECT_TRUE (hid.findDevicePaths (0, 0, "", "").isEmpty()) << "0 is no wildcard here";

    // The search (HidDevice::findDevices) leaves the cached enumeration alone.
    auto* first = hid.refreshDeviceList();
    HidDevice search;
    search.findDevices (0, 0);
    // Comparing addresses shows that the cached list is still the same one.
    EXPECT_EQ (hid.getCachedDevice (0), first);
}

//==============================================================================
TEST_F (HidCommandChannelSimTest, ConnectFirstSelectsTheFirstDeviceOnce)
{
    HidCommandChannel hid;
    EXPECT_FALSE (hid.connectFirst (0x0483, 0x5750));
    EXPECT_FALSE (hid.getSelectedDevice().has_value());

    hidsim::addDevice (updaterDevice());

    // The result says whether this call made a new connection, not whether one exists: the second
    // call below returns false with the device still open, and its count of opens stays at 1.
    EXPECT_TRUE (hid.connectFirst (0x0483, 0x5750));
    EXPECT_TRUE (hid.isOpen());
    ASSERT_TRUE (hid.getSelectedDevice().has_value());
    EXPECT_EQ (hid.getSelectedDevice()->manufacturer, "VEK");
    EXPECT_EQ (hid.getSelectedDevice()->product, "DFU Updater");

    EXPECT_FALSE (hid.connectFirst (0x0483, 0x5750)) << "already open and still present";
    EXPECT_EQ (hidsim::state (devicePath).opens, 1);

    // With the device gone, the next call must notice it and close the stale handle instead of
    // reporting it as open.
    hidsim::removeDevice (devicePath);
    EXPECT_FALSE (hid.connectFirst (0x0483, 0x5750));
    EXPECT_FALSE (hid.isOpen());

    hid.clearSelectedDevice();
    EXPECT_FALSE (hid.getSelectedDevice().has_value());
}
