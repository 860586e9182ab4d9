#pragma once

// What the console program's writing tests share: the device-file section of a simulated
// device that fits a sample image, and the records such a device receives for it.

#include "SampleImage.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace testsupport
{

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t recordSize = 65;

/// The 65-byte records a device receives for the image's payload: per whole 540-byte block,
/// nine reports of 60 bytes (byte 1 = 0x01, byte 2 = the packet number, the data from byte 5).
inline Bytes expectedRecords (const hidsim::SampleImage& image)
{
    const auto payload = hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed);
    Bytes records;

    for (std::size_t block = 0; block < payload.size() / 540; ++block)
    {
        for (std::size_t packet = 0; packet < 9; ++packet)
        {
            Bytes report (recordSize, 0);
            report[1] = 0x01;
            report[2] = static_cast<std::uint8_t> (packet);
            std::copy_n (payload.begin() + static_cast<std::ptrdiff_t> (block * 540 + packet * 60), 60, report.begin() + 5);
            records.insert (records.end(), report.begin(), report.end());
        }
    }

    return records;
}

/// The data records among a received-reports file's records (the version requests left out).
inline Bytes dataRecordsOf (const Bytes& received)
{
    Bytes data;

    for (std::size_t at = 0; at + recordSize <= received.size(); at += recordSize)
        if (received[at + 1] == 0x01)
            data.insert (data.end(), received.begin() + static_cast<std::ptrdiff_t> (at),
                         received.begin() + static_cast<std::ptrdiff_t> (at + recordSize));

    return data;
}

inline Bytes bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

/// A simulated device at `path` whose ids and texts fit `image` and that reports version
/// 1.0.0, with more device-file lines after it.
inline juce::String deviceSection (const hidsim::SampleImage& image, const juce::String& path, const juce::String& more = {})
{
    return "[device]\npath = " + path + "\nvendor_id = " + juce::String (image.vendorId)
         + "\nproduct_id = " + juce::String (image.productId) + "\nmanufacturer = " + juce::String (image.manufacturer)
         + "\nproduct = " + juce::String (image.product) + "\nversion = 1.0.0\n" + more;
}

} // namespace testsupport
