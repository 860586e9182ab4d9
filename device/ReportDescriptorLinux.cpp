/*
 * Turns a hidraw node path into the path of its sysfs descriptor, reads that into a fixed buffer
 * and has the bytes measured by the descriptor walk.
 */
#include "device/ReportDescriptor.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int ReportDescriptor::unnumberedOutputReportBytesAt (const juce::String& path)
{
    // hidapi-hidraw names a device by its node, "/dev/hidrawN".
    const auto sysname = path.fromLastOccurrenceOf ("/", false, false);

    // Comparing with the rebuilt path refuses deeper ones such as "/dev/x/hidraw3"; after the six
    // letters of "hidraw" at least one digit and nothing else may follow.
    if (! path.startsWith ("/dev/") || ! sysname.startsWith ("hidraw") || path != "/dev/" + sysname
        || ! sysname.substring (6).containsOnly ("0123456789") || sysname.length() == 6)
        return -1;

    const auto file = "/sys/class/hidraw/" + sysname + "/device/report_descriptor";
    const auto fd = ::open (file.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
        return -1;

    std::array<juce::uint8, maxSize> descriptor {};
    size_t size = 0;

    // One read may bring less than asked for, so reading goes on until the end, an error or a full
    // buffer.
    while (size < descriptor.size())
    {
        const auto got = ::read (fd, descriptor.data() + size, descriptor.size() - size);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        size += (size_t) got;
    }

    ::close (fd);
    return size > 0 ? unnumberedOutputReportBytes (descriptor.data(), size) : -1;
}
