// The simulated device itself: what the update tests rely on beyond the write path.

#include <HidSim.h>
#include <HidSimInternal.h>

#include <hidapi.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace
{

// Sets the path and ids only. Everything else keeps the DeviceConfig defaults, so each test spells
// out just the settings it examines.
hidsim::DeviceConfig device (const char* path, std::uint16_t vid, std::uint16_t pid)
{
    hidsim::DeviceConfig c;
    c.path = path;
    c.vendorId = vid;
    c.productId = pid;
    return c;
}

// An id of 0 matches any device, as in hidapi. With no match the list is null: the loop is
// skipped, freeing null is allowed, and the result is an empty vector.
std::vector<std::string> enumeratePaths (unsigned short vid, unsigned short pid)
{
    std::vector<std::string> paths;
    auto* list = hid_enumerate (vid, pid);

    // The paths belong to the list, so they are copied into strings before it is freed.
    for (auto* i = list; i != nullptr; i = i->next)
        paths.push_back (i->path);

    hid_free_enumeration (list);
    return paths;
}

// The simulated devices are shared by the whole process. Resetting on both sides keeps one test's
// devices, queued input and counters out of the next test, whichever fixture that one uses.
class HidSimTest : public ::testing::Test
{
protected:
    void SetUp() override     { hidsim::reset(); }
    void TearDown() override  { hidsim::reset(); }
};

} // namespace

TEST_F (HidSimTest, EnumerationFiltersLikeHidapi)
{
    // Only this device lacks its texts, and its id pair is unique here, so the enumeration further
    // down finds it alone.
    auto noTexts = device ("c", 0x1111, 0x0002);
    noTexts.hasManufacturer = false;
    noTexts.hasProduct = false;
    hidsim::addDevice (device ("a", 0x1111, 0x0001));
    hidsim::addDevice (device ("b", 0x2222, 0x0001));
    hidsim::addDevice (noTexts);

    // The expected order is the order in which the devices were added.
    EXPECT_EQ (enumeratePaths (0, 0), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ (enumeratePaths (0x1111, 0), (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ (enumeratePaths (0, 0x0001), (std::vector<std::string> { "a", "b" }));
    // Both ids exist, but on different devices. A device has to match both filters at once, so
    // nothing is found.
    EXPECT_EQ (enumeratePaths (0x2222, 0x0002), std::vector<std::string>());

    auto* list = hid_enumerate (0x1111, 0x0002);
    ASSERT_NE (list, nullptr);
    // A text the device does not have arrives as a null pointer, not as an empty string, so
    // callers have to check before reading it.
    EXPECT_EQ (list->manufacturer_string, nullptr);
    EXPECT_EQ (list->product_string, nullptr);
    hid_free_enumeration (list);

    hidsim::removeDevice ("a");
    EXPECT_EQ (enumeratePaths (0x1111, 0), (std::vector<std::string> { "c" }));
}

TEST_F (HidSimTest, ReadsWaitForInputAndNonBlockingReadsDoNot)
{
    auto config = device ("dev", 1, 2);
    config.versionText = "V1.2";
    hidsim::addDevice (config);
    auto* h = hid_open_path ("dev");
    ASSERT_NE (h, nullptr);
    unsigned char buffer[65] = {};

    // Without input a non-blocking read returns 0, which is not an error (-1). A timeout of 0
    // gives the same answer in the next check.
    hid_set_nonblocking (h, 1);
    EXPECT_EQ (hid_read (h, buffer, 64), 0);
    EXPECT_EQ (hid_read_timeout (h, buffer, 64, 0), 0);

    // input that arrives while a blocking read waits ends the wait
    hid_set_nonblocking (h, 0);
    std::thread late ([] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); hidsim::queueInput ("dev", { 7, 8, 9 }); });
    // This has to stay an EXPECT: an ASSERT would leave the test before join(), and destroying a
    // thread that is still joinable ends the whole process.
    EXPECT_EQ (hid_read (h, buffer, 64), 3);
    EXPECT_EQ (buffer[2], 9);
    late.join();

    // the version request is answered as hidapi delivers it: no report id, text at byte 3
    const unsigned char request[65] = { 0x00, 0x56 };
    // hidapi counts the report id in a write, so 65 is the id byte 0 plus 64 bytes of data. The
    // answer below is read as 64 because it carries no id.
    EXPECT_EQ (hid_write (h, request, 65), 65);
    EXPECT_EQ (hid_read_timeout (h, buffer, 64, 5000), 64);
    // The buffer is one byte longer than the read and starts zeroed, so the text ends in a null
    // even if an answer filled all 64 bytes.
    EXPECT_EQ (std::string (reinterpret_cast<char*> (buffer + 3)), "V1.2");

    hid_close (h);
    // The record of a device can still be read after its last handle is closed. Only the write
    // counts as a report; the queued input and the reads do not.
    const auto s = hidsim::state ("dev");
    EXPECT_EQ (s.opens, 1);
    EXPECT_EQ (s.closes, 1);
    EXPECT_EQ (s.openHandles, 0);
    EXPECT_EQ (s.reports.size(), 1u);
}

TEST_F (HidSimTest, ScriptedFaults)
{
    // The report numbers count accepted reports from 0, not calls. A failed write does not move
    // the count on, which is why report 1 can fail twice and then go through.
    auto config = device ("dev", 1, 2);
    config.failAtReport = 1;
    config.failCount = 2;
    config.vanishAfterReport = 3;
    hidsim::addDevice (config);

    auto refused = device ("locked", 1, 3);
    refused.refuseOpen = true;
    hidsim::addDevice (refused);
    // A device that refuses to open and a path that does not exist look the same to the caller:
    // both give a null handle.
    EXPECT_EQ (hid_open_path ("locked"), nullptr);
    EXPECT_EQ (hid_open_path ("missing"), nullptr);

    auto* h = hid_open_path ("dev");
    ASSERT_NE (h, nullptr);
    const unsigned char report[65] = {};
    std::vector<int> results;

    // Calls 0, 3 and 4 deliver reports 0, 1 and 2. Calls 1 and 2 are the scripted failures, and
    // call 5 finds the device gone after its third accepted report.
    for (int i = 0; i < 6; ++i)
        results.push_back (hid_write (h, report, 65));

    // report 0 accepted; report 1 fails twice, then goes; report 2 goes; then the device is gone
    EXPECT_EQ (results, (std::vector<int> { 65, -1, -1, 65, 65, -1 }));
    unsigned char buffer[64];
    // On a vanished device a read fails with -1. A result of 0 would mean only that no input came
    // within the 10 ms.
    EXPECT_EQ (hid_read_timeout (h, buffer, 64, 10), -1);
    EXPECT_TRUE (enumeratePaths (1, 2).empty());
    hid_close (h);

    // The state outlives the device's disappearance. The three accepted reports and three failed
    // writes add up to the six calls, so the write after the device vanished counts as a failure
    // too.
    const auto s = hidsim::state ("dev");
    EXPECT_EQ (s.reports.size(), 3u);
    EXPECT_EQ (s.writeCalls, 6);
    EXPECT_EQ (s.failedWrites, 3);
    EXPECT_FALSE (s.present);
    EXPECT_EQ (s.openHandles, 0);
}

TEST_F (HidSimTest, RelativePaceGivesEveryWriteAWholePeriodAfterItsCall)
{
    // A writer that pauses between writes: in the relative pace each report is still taken a
    // whole period after its call, so the pauses add to the total (absolute slots would take
    // a report that comes later than its slot at once).
    using std::chrono::milliseconds;
    const auto period = milliseconds (2);

    for (const auto pause : { milliseconds (0), milliseconds (3) })
    {
        // SetUp runs once for the test, not once per pause, so the device "dev" and its recorded
        // times from the previous round are cleared here.
        hidsim::reset();
        auto config = device ("dev", 1, 2);
        config.reportPeriod = period;
        config.reportPace = hidsim::Pace::relative;
        hidsim::addDevice (config);
        auto* h = hid_open_path ("dev");
        ASSERT_NE (h, nullptr);
        const unsigned char report[65] = {};

        for (int i = 0; i < 4; ++i)
        {
            // The pause goes between writes only, so the first report is called straight after
            // opening in both rounds.
            if (i > 0)
                std::this_thread::sleep_for (pause);

            ASSERT_EQ (hid_write (h, report, 65), 65);
        }

        hid_close (h);
        const auto s = hidsim::state ("dev");
        // One call time and one taken time are kept for each write. The sizes are asserted first
        // because the loop below indexes both lists up to 3.
        ASSERT_EQ (s.calledAt.size(), 4u);
        ASSERT_EQ (s.takenAt.size(), 4u);

        // Only a lower bound is checked. A busy machine can delay a write by any amount, so an
        // upper bound would fail at random.
        for (std::size_t n = 0; n < 4; ++n)
            EXPECT_GE (s.takenAt[n] - s.calledAt[n], period)
                << "report " << n << " with pauses of " << pause.count() << " ms";
    }
}

TEST_F (HidSimTest, DeviceFileReadsThePace)
{
    struct Case
    {
        const char* lines;
        std::chrono::microseconds period;
        hidsim::Pace pace;
    };

    // The two keys may come in either order, and the period may be decimal or hexadecimal (0x10 is
    // 16). Without a pace, or with an unknown word for it, the pace is absolute and the device is
    // still read; without a period it is 0.
    const Case cases[] = {
        { "report_period_us = 1000\nreport_pace = relative\n", std::chrono::microseconds (1000), hidsim::Pace::relative },
        { "report_pace = absolute\nreport_period_us = 0x10\n", std::chrono::microseconds (16),   hidsim::Pace::absolute },
        { "report_period_us = 1000\n",                          std::chrono::microseconds (1000), hidsim::Pace::absolute },
        { "report_pace = sideways\n",                           std::chrono::microseconds (0),    hidsim::Pace::absolute },
    };

    for (const auto& c : cases)
    {
        std::istringstream file (std::string ("[device]\npath = sim:1\n") + c.lines);
        const auto devices = hidsim::detail::readDeviceFile (file);
        // The size is asserted because devices[0] is read next, here and in the tests below.
        ASSERT_EQ (devices.size(), 1u) << c.lines;
        EXPECT_EQ (devices[0].config.reportPeriod, c.period) << c.lines;
        EXPECT_EQ (devices[0].config.reportPace, c.pace) << c.lines;
    }
}

TEST_F (HidSimTest, DeviceFileTextsTakeEscapes)
{
    struct Case
    {
        const char* value;
        // Wider than a 16-bit wchar_t, so the table can hold 0x1F600 on every platform; the units
        // are narrowed only when the expected text is built.
        std::vector<unsigned long> units;   ///< the wide text's units
    };

    // wchar_t is 16 bits on Windows and 32 on Linux and macOS, so a character above 0xFFFF takes
    // two units on the one and a single unit on the others.
    const bool utf16 = sizeof (wchar_t) == 2;

    // The C++ compiler takes one level of backslashes, so "\\n" reaches the parser as a backslash
    // and an n. For the surrogate pair, 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give
    // 0xD83D and its lower ten 0x200 give 0xDE00.
    const Case cases[] = {
        { "plain",             { 'p', 'l', 'a', 'i', 'n' } },
        { "a\\nb\\rc\\td",     { 'a', '\n', 'b', '\r', 'c', '\t', 'd' } },
        { "\\e[2J",            { 0x1b, '[', '2', 'J' } },
        { "back\\\\slash",     { 'b', 'a', 'c', 'k', '\\', 's', 'l', 'a', 's', 'h' } },
        { "\\uD800x",          { 0xD800, 'x' } },                        // a lone surrogate stays one
        { "\\u00e9\\x41",      { 0xE9, 0x41 } },
        { "\\U0001F600",       utf16 ? std::vector<unsigned long> { 0xD83D, 0xDE00 } : std::vector<unsigned long> { 0x1F600 } },
        { "\\q and \\u12",     { '\\', 'q', ' ', 'a', 'n', 'd', ' ', '\\', 'u', '1', '2' } },   // no escapes: as written
        { "é",                 { 0xE9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The same value goes into two keys, which shows that serial and product are read by the
        // same rules.
        std::istringstream file (std::string ("[device]\npath = sim:1\nserial = ") + c.value + "\nproduct = " + c.value + "\n");
        const auto devices = hidsim::detail::readDeviceFile (file);
        ASSERT_EQ (devices.size(), 1u);

        std::wstring expected;

        for (auto unit : c.units)
            expected.push_back (static_cast<wchar_t> (unit));

        EXPECT_EQ (devices[0].config.serialNumber, expected);
        EXPECT_EQ (devices[0].config.product, expected);
    }

    // 0x110000 is one past the last Unicode code point and has no surrogate pair, so it can be
    // checked only where one wchar_t holds it. It is kept as a single unit.
    if (! utf16)
    {
        std::istringstream file ("[device]\npath = sim:1\nmanufacturer = \\U00110000\n");
        const auto devices = hidsim::detail::readDeviceFile (file);
        ASSERT_EQ (devices.size(), 1u);
        EXPECT_EQ (devices[0].config.manufacturer, std::wstring (1, static_cast<wchar_t> (0x110000)));
    }

    // A path takes the same escapes as bytes: \xHH as that byte, others as UTF-8.
    std::istringstream file ("[device]\npath = sim:\\e[31m\\n\\xff\\u00e9\n");
    const auto devices = hidsim::detail::readDeviceFile (file);
    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0].config.path, "sim:\x1b[31m\n\xff\xc3\xa9");
}

TEST_F (HidSimTest, DeviceFileGivesEachDeviceItsOwnSerialFaultsAndReceivedFile)
{
    // Both devices share their ids, so only the serial number can tell them apart when opening.
    // The faults are given under the second heading alone.
    std::istringstream file ("[device]\npath = sim:a\nvendor_id = 0x1234\nproduct_id = 0xabcd\nserial = A-1\n"
                             "received = /tmp/a.bin\n"
                             "[device]\npath = sim:b\nvendor_id = 0x1234\nproduct_id = 0xabcd\nserial = B-2\n"
                             "fail_at_report = 0\nfail_count = 1\n");
    const auto devices = hidsim::detail::readDeviceFile (file);
    ASSERT_EQ (devices.size(), 2u);
    EXPECT_EQ (devices[0].receivedFile, "/tmp/a.bin");
    EXPECT_EQ (devices[1].receivedFile, "") << "the second reports to HIDSIM_RECEIVED";
    // Reading the file only yields configurations. This call puts them into the simulator, where
    // hidapi can find them.
    hidsim::detail::syncDevices (devices);

    std::vector<std::wstring> serials;
    auto* list = hid_enumerate (0x1234, 0xabcd);

    for (auto* i = list; i != nullptr; i = i->next)
        serials.emplace_back (i->serial_number);

    hid_free_enumeration (list);
    EXPECT_EQ (serials, (std::vector<std::wstring> { L"A-1", L"B-2" }));

    // Opened by its serial number; the fault is the second device's alone.
    auto* second = hid_open (0x1234, 0xabcd, L"B-2");
    // Opened by path, since both devices have the same ids and the order of enumeration should not
    // matter here.
    auto* first = hid_open_path ("sim:a");
    ASSERT_NE (second, nullptr);
    ASSERT_NE (first, nullptr);

    wchar_t serial[16] = {};
    ASSERT_EQ (hid_get_serial_number_string (second, serial, 16), 0);
    EXPECT_STREQ (serial, L"B-2");

    const unsigned char report[] = { 0, 0x01, 0, 0, 0 };
    // The first device is written to before the second, yet the second still fails at its own
    // report 0. The fault counts that device's reports, and with a count of 1 the repeated write
    // goes through.
    EXPECT_EQ (hid_write (first, report, sizeof (report)), (int) sizeof (report));
    EXPECT_EQ (hid_write (second, report, sizeof (report)), -1);
    EXPECT_EQ (hid_write (second, report, sizeof (report)), (int) sizeof (report));
    EXPECT_EQ (hidsim::state ("sim:a").failedWrites, 0);
    EXPECT_EQ (hidsim::state ("sim:b").failedWrites, 1);

    hid_close (first);
    hid_close (second);
}
