#pragma once

// Builds firmware image files ("VEK DFU", format 0 or 2) for tests, benchmarks and the
// make_sample_image tool, laid out by the same writer as the console program's `pack`
// (FirmwareImageWriter::layOut), but with every value as given, so that a test can make an
// image that breaks a rule. Needs the engine (DeviceUpdaterEngine).

#include "update/FirmwareImageWriter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hidsim
{

struct SampleImage
{
    int formatVersion = 2;                 ///< written into byte 7 as given (0, 2, anything)
    std::uint16_t vendorId = 0x1234;
    std::uint16_t productId = 0xABCD;
    std::string product = "Sample Device"; ///< 8-bit text, cut at its 256-byte field
    std::string manufacturer = "VEK";
    std::string version = "1.0.0";         ///< cut at its 20-byte field
    std::string notes = "[en]Sample firmware[/en][zh-CN]示例固件[/zh-CN][zh-TW]範例韌體[/zh-TW]";
    std::uint32_t payloadSize = 1080;
    std::uint32_t seed = 1;                ///< the payload is a pure function of size and seed
    std::int32_t postUpdateDelaySeconds = 0;
    std::int32_t postUpdateBlockSize = 256; ///< format 2: the size field; the block is always written

    /// The deterministic payload bytes (xorshift32 stream).
    static std::vector<std::uint8_t> payloadBytes (std::uint32_t size, std::uint32_t seed)
    {
        std::vector<std::uint8_t> bytes (size);
        std::uint32_t x = seed != 0 ? seed : 0x9E3779B9u;

        for (auto& b : bytes)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t> (x >> 24);
        }

        return bytes;
    }

    std::size_t headerSize() const   { return formatVersion == 2 ? 956u : 572u; }
    std::size_t notesOffset() const  { return headerSize(); }
    std::size_t payloadOffset() const { return notesOffset() + notes.size(); }

    /// The whole file: header, notes, payload and, for format 2, the 256-byte post-update block.
    std::vector<std::uint8_t> build() const
    {
        const auto payload = payloadBytes (payloadSize, seed);

        FirmwareImageWriter::Layout layout;
        layout.formatByte = formatVersion;
        layout.vendorId = vendorId;
        layout.productId = productId;
        layout.product = product;
        layout.manufacturer = manufacturer;
        layout.version = version;
        layout.notes = notes;
        layout.payload = payload.data();
        layout.payloadBytes = payload.size();
        layout.postUpdateDelaySeconds = postUpdateDelaySeconds;
        layout.postUpdateBlockSizeField = postUpdateBlockSize;
        return FirmwareImageWriter::layOut (layout);
    }

    static void put16 (std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
    {
        b[at] = static_cast<std::uint8_t> (v);
        b[at + 1] = static_cast<std::uint8_t> (v >> 8);
    }

    static void put32 (std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
    {
        for (std::size_t i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t> (v >> (8 * i));
    }
};

} // namespace hidsim
