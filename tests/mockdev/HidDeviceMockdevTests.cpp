// HidDevice and HidCommandChannel over the real hidapi-hidraw, with the devices emulated by
// umockdev.

#include "MockdevTestbed.h"

#include "device/HidCommandChannel.h"
#include "device/HidDevice.h"
#include "update/UnitIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /// Two top-level collections (vendor page 0xFF00, usages 1 and 2): hidapi gives one
    /// enumeration record per collection, both with the same path.
    const char* const twoCollectionDescriptor =
        "0600FF0901A1010920150026FF007508954081020921150026FF00750895409102C0"
        "0600FF0902A1010922150026FF00750895018102C0";

    /// Reads exactly `size` bytes from the device side of a node; fewer when nothing more comes
    /// within `timeoutMs`. While the program has the node closed, the device side reports a
    /// hang-up: that only means "not yet".
    Bytes readFromDevice (int fd, size_t size, int timeoutMs)
    {
        Bytes bytes;
        // The steady clock keeps the wait right even when the system time is changed. The limit is
        // checked between polls only, so the call may overrun it by one 20 ms poll.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (bytes.size() < size && std::chrono::steady_clock::now() < deadline)
        {
            pollfd p { fd, POLLIN, 0 };

            // A timeout gives 0 and an interrupted or failed poll gives -1. Both just go round
            // again until the deadline.
            if (poll (&p, 1, 20) <= 0)
                continue;

            // A hang-up makes poll return at once, without waiting its 20 ms. The short sleep
            // keeps the loop from spinning while the program has the node closed.
            if ((p.revents & POLLIN) == 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                continue;
            }

            std::uint8_t chunk[256];
            // The read asks for no more than is still needed, so bytes of a following report stay
            // queued for the next call. With 65 wanted and 60 already here, it asks for 5.
            const auto n = read (fd, chunk, std::min (sizeof (chunk), size - bytes.size()));

            if (n > 0)
                bytes.insert (bytes.end(), chunk, chunk + n);
        }

        return bytes;
    }

    /// Plays the device: waits for one 65-byte output report and, when an answer is given,
    /// writes it as the device's input report (hidraw delivers unnumbered reports without
    /// an id byte). Returns the request as the device received it.
    std::future<Bytes> answerOneRequest (int fd, std::optional<Bytes> answer)
    {
        // The async policy starts the device's thread at once. A deferred one would run only
        // inside get(), after the program had already waited in vain for its answer. The
        // descriptor and the answer are captured by copy, since this function returns before the
        // thread is done with them.
        return std::async (std::launch::async, [fd, answer]
        {
            auto request = readFromDevice (fd, HidDevice::outputReportSize, 5000);

            // A request cut short by the 5 s limit gets no answer. The caller sees the short bytes
            // when it compares the returned request.
            if (answer && request.size() == (size_t) HidDevice::outputReportSize)
            {
                EXPECT_EQ (write (fd, answer->data(), answer->size()), (ssize_t) answer->size());
            }

            return request;
        });
    }

    // The request that queryVersion must put on the wire: byte 0 is the report id, 0 for a device
    // with unnumbered reports, then the letter, then zeros up to the full report size.
    Bytes versionRequest()
    {
        Bytes r ((size_t) HidDevice::outputReportSize, 0);
        r[1] = 'V';
        return r;
    }

    // Gives each test a fresh testbed, so no device of one test is seen by the next. A fatal
    // failure in SetUp makes googletest skip the test body, so the tests themselves need not ask
    // again whether the environment is emulated.
    class HidDeviceMockdevTest : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (testbed.isMocked()); }

        MockdevTestbed testbed;
    };
}

//==============================================================================
TEST_F (HidDeviceMockdevTest, FindDevicesMatchesIdsAndExactTextsOneEntryPerPath)
{
    // Keeps the default ids and texts, which the field checks at the end expect: 0x1234, 0xABCD,
    // ProbeCorp and ProbeWidget. Its two collections give two records for one node, yet the table
    // must hold one entry.
    MockdevTestbed::HidrawDevice widget;
    widget.reportDescriptorHex = twoCollectionDescriptor;
    const auto widgetNode = testbed.addHidraw (widget).node;

    // Differs from the first device in the product id and in the case of the manufacturer, so a
    // search that ignored case would return it for "ProbeCorp" as well.
    MockdevTestbed::HidrawDevice lowerCase;
    lowerCase.productId = 0xABCE;
    lowerCase.manufacturer = "probecorp";
    const auto lowerCaseNode = testbed.addHidraw (lowerCase).node;

    MockdevTestbed::HidrawDevice bare;
    bare.productId = 0xABCF;
    // Without a value the emulated device has no manufacturer attribute at all, which is not the
    // same as an attribute with empty text.
    bare.manufacturer.reset();
    bare.product = "Bare Widget";
    const auto bareNode = testbed.addHidraw (bare).node;

    MockdevTestbed::HidrawDevice composite;
    composite.vendorId = 0x0483;
    composite.productId = 0x5750;
    composite.releaseNumber = 0x0210;
    composite.manufacturer = "VEK";
    composite.product = "DFU Updater";
    const auto firstInterface = testbed.addHidraw (composite);
    // Reusing the port that the first call chose puts the second interface on the same USB device.
    // With the port left open, addHidraw would take the next one and make a second unit.
    composite.port = firstInterface.port;
    composite.interfaceNumber = 1;
    const auto secondInterface = testbed.addHidraw (composite);

    // addHidraw reports a failure as an empty node name. Stopping here keeps empty names out of
    // the expected sets below.
    ASSERT_FALSE (widgetNode.empty() || lowerCaseNode.empty() || bareNode.empty()
                  || firstInterface.node.empty() || secondInterface.node.empty());

    using Nodes = std::set<std::string>;

    struct Case
    {
        const char* name;
        juce::uint16 vendorId, productId;
        const char* manufacturer;
        const char* product;
        Nodes expected;
    };

    // An id of 0 or an empty text switches that filter off. So 0x1234 alone takes three nodes and
    // leaves out both interfaces of 0x0483, while a manufacturer filter must drop the device that
    // has none. The last row repeats the first after a search without matches, to show that an
    // empty result does not stick.
    const Case cases[] =
    {
        { "everything",                 0,      0,      "",            "",            { widgetNode, lowerCaseNode, bareNode, firstInterface.node, secondInterface.node } },
        { "vendor only",                0x1234, 0,      "",            "",            { widgetNode, lowerCaseNode, bareNode } },
        { "manufacturer exact",         0,      0,      "ProbeCorp",   "",            { widgetNode } },
        { "manufacturer other case",    0,      0,      "PROBECORP",   "",            {} },
        { "product other case",         0,      0,      "",            "probewidget", {} },
        { "product exact",              0,      0,      "",            "Bare Widget", { bareNode } },
        { "no manufacturer, no filter", 0x1234, 0xABCF, "",            "",            { bareNode } },
        { "no manufacturer, filter",    0x1234, 0xABCF, "ProbeCorp",   "",            {} },
        { "composite",                  0x0483, 0x5750, "VEK",         "DFU Updater", { firstInterface.node, secondInterface.node } },
        { "unknown ids",                0xFFFF, 0,      "",            "",            {} },
        { "everything again",           0,      0,      "",            "",            { widgetNode, lowerCaseNode, bareNode, firstInterface.node, secondInterface.node } },
    };

    HidDevice hid;

    // One object for all cases, in order: every call must leave only its own matches.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& table = hid.findDevices (c.vendorId, c.productId, c.manufacturer, c.product);

        Nodes found;

        for (HidDevice::DeviceTable::Iterator i (table); i.next();)
        {
            // The table is keyed by path, and each entry must carry that same path.
            EXPECT_EQ (i.getKey(), i.getValue().path);
            found.insert (i.getKey().toStdString());
        }

        EXPECT_EQ (found, c.expected);
        // The set of found names would swallow a repeated key, so the entry count is compared on
        // its own.
        EXPECT_EQ (table.size(), (int) c.expected.size());
    }

    const auto& table = hid.findDevices (0, 0, "", "");

    // A juce::HashMap gives a default-made value for a key it does not hold. A missing node
    // therefore shows up as failed field checks below, not as a crash.
    const auto w = table[juce::String (widgetNode)];
    EXPECT_EQ (w.vendorId, 0x1234);
    EXPECT_EQ (w.productId, 0xABCD);
    EXPECT_EQ (w.releaseNumber, 0x0100);
    EXPECT_EQ (w.usagePage, 0xFF00);
    EXPECT_EQ (w.usage, 2) << "the later record of the same path replaces the earlier";
    EXPECT_EQ (w.interfaceNumber, 0);
    EXPECT_EQ (w.manufacturer, "ProbeCorp");
    EXPECT_EQ (w.product, "ProbeWidget");

    // The missing attribute must come out as empty text without disturbing the product beside it.
    const auto b = table[juce::String (bareNode)];
    EXPECT_EQ (b.manufacturer, "");
    EXPECT_EQ (b.product, "Bare Widget");

    // Both interfaces take their texts and release number from the one USB device above them. Only
    // the path and the interface number tell them apart.
    const auto first = table[juce::String (firstInterface.node)];
    const auto second = table[juce::String (secondInterface.node)];
    EXPECT_EQ (first.interfaceNumber, 0);
    EXPECT_EQ (second.interfaceNumber, 1);
    EXPECT_EQ (second.releaseNumber, 0x0210);
    EXPECT_EQ (second.manufacturer, "VEK");
    EXPECT_EQ (second.usage, 1);
}

TEST_F (HidDeviceMockdevTest, FindDevicesOnNoDevicesGivesAnEmptyTable)
{
    // The testbed holds no device here, and in the emulated environment the host's own HID devices
    // are not seen either, so the filters set to "any" must still find nothing.
    HidDevice hid;
    EXPECT_EQ (hid.findDevices (0, 0).size(), 0);
}

//==============================================================================
TEST_F (HidDeviceMockdevTest, QueryVersionRoundTripThroughTheHidrawNode)
{
    const auto node = testbed.addHidraw ({}).node;
    ASSERT_FALSE (node.empty());
    // This is the device's end of the node: what the program writes to the node is read here, and
    // what is written here reaches the program as an input report.
    const auto fd = testbed.deviceFd (node);
    ASSERT_GE (fd, 0);

    // Fills a payload up to a full input report with zeros, so a text given without its end, such
    // as the one with 0xE9, is still followed by a zero.
    auto answer = [] (Bytes payload)
    {
        payload.resize ((size_t) HidDevice::inputReportSize, 0);
        return payload;
    };

    struct Case
    {
        const char* name;
        Bytes answer;
        juce::String expected;
    };

    // In the first row the text starts at byte 3 and stops at the zero in byte 6, so the two Q
    // bytes behind it must not show. In the second, 0xE9 is one Latin-1 character, which takes the
    // two bytes C3 A9 in UTF-8. The last row is sent unpadded: two bytes end before byte 3, so
    // there is no text.
    const Case cases[] =
    {
        // Bytes 0..2 carry no text; the text ends at the first zero.
        { "text at bytes 3..5",   answer ({ 0x01, 0x02, 0x03, 'X', 'Y', 'Z', 0, 'Q', 'Q' }), "XYZ" },
        { "bytes as Latin-1",     answer ({ 0x20, 0x20, 0x20, '1', '.', '2', 0xE9 }),         juce::String::fromUTF8 ("1.2\xc3\xa9") },
        { "empty text",           answer ({ 0x20, 0x20, 0x20, 0 }),                          "" },
        { "answer of two bytes",  Bytes { 'A', 'B' },                                         "" },
    };

    HidDevice hid;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The device's side must be running before the query starts, because queryVersion blocks
        // this thread while it waits for the answer.
        auto request = answerOneRequest (fd, c.answer);

        EXPECT_EQ (hid.queryVersion (juce::String (node)), c.expected);
        // Besides giving the request, get() waits for the device's thread to end. Otherwise the
        // next case could have two threads reading from one descriptor.
        EXPECT_EQ (request.get(), versionRequest());
    }
}

TEST_F (HidDeviceMockdevTest, QueryVersionWithoutAnswerOrDeviceGivesEmptyText)
{
    const auto node = testbed.addHidraw ({}).node;
    ASSERT_FALSE (node.empty());

    HidDevice hid;
    // With no answer given, the device takes the request and stays silent, so the query has to
    // give up by itself. The check of the request below shows that the empty text does not come
    // from a query that was never sent.
    auto request = answerOneRequest (testbed.deviceFd (node), std::nullopt);

    EXPECT_EQ (hid.queryVersion (juce::String (node)), "");
    EXPECT_EQ (request.get(), versionRequest());

    // No such node was added, so this time the open fails. The caller gets the same empty text as
    // for a silent device.
    EXPECT_EQ (hid.queryVersion ("/dev/hidraw77"), "");
}

//==============================================================================
TEST_F (HidDeviceMockdevTest, LookupDeviceAndIsDevicePresentGiveTheirThreeOutcomes)
{
    MockdevTestbed::HidrawDevice widget;
    ASSERT_FALSE (testbed.addHidraw (widget).node.empty());

    // Has the same ids as the first device but other texts, so a lookup must go on past a record
    // whose ids match and whose texts do not.
    MockdevTestbed::HidrawDevice sameIds;
    sameIds.manufacturer = "Other";
    sameIds.product = "Thing";
    ASSERT_FALSE (testbed.addHidraw (sameIds).node.empty());

    MockdevTestbed::HidrawDevice noTexts;
    noTexts.productId = 0x0042;
    noTexts.manufacturer.reset();
    noTexts.product.reset();
    ASSERT_FALSE (testbed.addHidraw (noTexts).node.empty());

    // Pairs the results of the two calls for one search. A full match gives 1 from both, ids
    // present with other texts give 2 from lookupDevice and -1 from isDevicePresent, and absent
    // ids give 0 from both.
    struct Case
    {
        const char* name;
        juce::uint16 vendorId, productId;
        const char* manufacturer;
        const char* product;
        int lookup, present;
        const char* outManufacturer;  // nullptr: the outputs stay untouched
        const char* outProduct;
    };

    // The third row takes the manufacturer of one device and the product of the other: both texts
    // must match within a single record, not somewhere among the devices. The device without texts
    // is found only with empty filters.
    const Case cases[] =
    {
        { "both texts match",          0x1234, 0xABCD, "ProbeCorp", "ProbeWidget", 1,  1, "ProbeCorp", "ProbeWidget" },
        { "second device matches",     0x1234, 0xABCD, "Other",     "Thing",       1,  1, "Other",     "Thing" },
        { "texts differ",              0x1234, 0xABCD, "ProbeCorp", "Thing",       2, -1, nullptr,     nullptr },
        { "texts differ in case",      0x1234, 0xABCD, "probecorp", "probewidget", 2, -1, nullptr,     nullptr },
        { "no such ids",               0x9999, 0x0001, "ProbeCorp", "ProbeWidget", 0,  0, nullptr,     nullptr },
        { "device without texts",      0x1234, 0x0042, "",          "",            1,  1, "",          "" },
        { "without texts, filtered",   0x1234, 0x0042, "ProbeCorp", "ProbeWidget", 2, -1, nullptr,     nullptr },
    };

    HidCommandChannel hid;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A marker text instead of an empty one lets the test tell an output left alone from one
        // set to empty, which is what the device without texts must give.
        juce::String manufacturer ("untouched"), product ("untouched");

        EXPECT_EQ (hid.lookupDevice (c.vendorId, c.productId, c.manufacturer, c.product, &manufacturer, &product), c.lookup);
        EXPECT_EQ (hid.isDevicePresent (c.vendorId, c.productId, c.manufacturer, c.product), c.present);
        // The same lookup without output pointers must give the same result, so the outputs are
        // optional.
        EXPECT_EQ (hid.lookupDevice (c.vendorId, c.productId, c.manufacturer, c.product), c.lookup);

        EXPECT_EQ (manufacturer, c.outManufacturer != nullptr ? c.outManufacturer : "untouched");
        EXPECT_EQ (product, c.outProduct != nullptr ? c.outProduct : "untouched");
    }

    // Either text empty: the texts are not compared, the first record with the ids is taken.
    auto* records = hid_enumerate (0x1234, 0xABCD);
    // Two devices share these ids, and which one hidapi lists first is not for the test to assume.
    // It asks hidapi and expects lookupDevice to pick the same record.
    ASSERT_NE (records, nullptr);
    // The text is copied into a juce::String before the list that owns it is freed.
    const juce::String firstManufacturer (records->manufacturer_string);
    hid_free_enumeration (records);

    juce::String manufacturer, product;
    // No device is made by "Nobody", yet the result is 1, because the empty product turns off the
    // comparison of both texts.
    EXPECT_EQ (hid.lookupDevice (0x1234, 0xABCD, "Nobody", "", &manufacturer, &product), 1);
    EXPECT_EQ (manufacturer, firstManufacturer);
    EXPECT_EQ (hid.isDevicePresent (0x1234, 0xABCD, "", "Nothing"), 1);
}

TEST_F (HidDeviceMockdevTest, AnUnpluggedDeviceIsNoLongerFound)
{
    const auto added = testbed.addHidraw ({});
    ASSERT_FALSE (added.node.empty());

    HidCommandChannel hid;
    HidDevice search;
    // Proves that the device was visible before, so the 0 after the removal is due to the removal
    // and not to a wrong search.
    EXPECT_EQ (hid.isDevicePresent (0x1234, 0xABCD, "ProbeCorp", "ProbeWidget"), 1);

    // Given the USB device's path, this takes away the interface, the HID device and the hidraw
    // node below it too, as pulling the plug would.
    testbed.removeDevice (added.usbDeviceSyspath);

    EXPECT_EQ (hid.isDevicePresent (0x1234, 0xABCD, "ProbeCorp", "ProbeWidget"), 0);
    EXPECT_EQ (search.findDevices (0, 0).size(), 0);
}

TEST_F (HidDeviceMockdevTest, TheInterfacesOfOneUnitAreOneTargetWithTheUpdatersReports)
{
    // Unit 1: a keyboard collection beside the vendor interface. Unit 2: two vendor-page
    // interfaces, only the second with the updater's 64-byte output report. One serial for all.
    constexpr const char* keyboard = "05010906A101050719E029E71500250175019508810295017508810195057501050819012905"
                                     "910295017503910195067508150025650507190029658100C0";
    constexpr const char* vendorWithSmallOutput = "0600FF0901A1010920150026FF007508954081020921150026FF00750895089102C0";

    // The port is set by hand: two calls with one port build two interfaces of one USB device, and
    // another port makes another unit.
    const auto add = [&] (int port, int interfaceNumber, const char* descriptor)
    {
        MockdevTestbed::HidrawDevice d;
        d.port = port;
        d.interfaceNumber = interfaceNumber;
        // All four interfaces carry the same serial, so the serial alone cannot tell the two units
        // apart.
        d.serial = "000000000000";
        d.reportDescriptorHex = descriptor;
        return juce::String (testbed.addHidraw (d).node);
    };

    // The node name is dropped, since this interface must not be chosen as its unit's target. The
    // same holds for the first interface of unit 2.
    add (1, 0, keyboard);
    const auto firstUpdater = add (1, 1, MockdevTestbed::updateModeReportDescriptor);
    add (2, 0, vendorWithSmallOutput);
    const auto secondUpdater = add (2, 1, MockdevTestbed::updateModeReportDescriptor);

    HidDevice hid;
    juce::Array<HidDeviceDescription> interfaces;

    for (juce::HashMap<juce::String, HidDeviceDescription>::Iterator i (hid.findDevices (0x1234, 0xABCD)); i.next();)
        interfaces.add (i.getValue());

    // A hash map has no useful order. Sorted by path, the interfaces stand in the order they were
    // added, hidraw0 to hidraw3, which the indices below rely on. As text, hidraw10 would come
    // before hidraw2, so this holds for up to ten nodes.
    std::sort (interfaces.begin(), interfaces.end(), [] (auto& a, auto& b) { return a.path < b.path; });
    ASSERT_EQ (interfaces.size(), 4);
    EXPECT_EQ (interfaces[0].outputReportBytes, 1) << "the keyboard's LED report, from sysfs";
    EXPECT_EQ (interfaces[1].outputReportBytes, 64);

    // Four interfaces must shrink to two units, each represented by the path of its interface with
    // the 64-byte output report, and in the order of the sorted input.
    const auto units = UnitIdentity::unitsAmong (interfaces);
    ASSERT_EQ (units.size(), 2);
    EXPECT_EQ (units[0].path, firstUpdater);
    EXPECT_EQ (units[1].path, secondUpdater);
    EXPECT_TRUE (units[0].serialShared && units[1].serialShared) << "two units, one serial";
}
