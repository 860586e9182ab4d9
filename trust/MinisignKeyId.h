#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/// The 8-byte key id that minisign puts into public keys, secret keys and signatures (random,
/// chosen when the key pair is made). Shown as minisign's comments show it: the bytes read as
/// a little-endian 64-bit number, in uppercase hex, here always with 16 digits (minisign's own
/// comment drops leading zeros: "82EC5C343E2B9FD" is "082EC5C343E2B9FD" here).
struct MinisignKeyId
{
    std::array<std::uint8_t, 8> bytes {};

    juce::String toString() const;

    bool operator== (const MinisignKeyId& other) const noexcept    { return bytes == other.bytes; }
    bool operator!= (const MinisignKeyId& other) const noexcept    { return bytes != other.bytes; }
};
