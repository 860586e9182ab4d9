/*
 * Checks the digest of empty, short and long input, and that adding the input in pieces changes
 * nothing.
 */
#include "update/Sha256.h"

#include <gtest/gtest.h>

#include <string>

// The published test vectors of FIPS 180-2, and the same digest whatever the pieces.
TEST (Sha256, GivesTheKnownDigestsPieceByPieceOrWhole)
{
    EXPECT_EQ (Sha256::of ("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (Sha256::of ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const std::string million (1000000, 'a');
    const auto expected = juce::String ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ (Sha256::of (million.data(), million.size()), expected);

    // 999 is no multiple of SHA-256's 64-byte block, so pieces end inside blocks; after 1001 of
    // them the last is a single byte.
    Sha256 pieces;
    for (size_t at = 0; at < million.size(); at += 999)
        pieces.add (million.data() + at, std::min<size_t> (999, million.size() - at));
    EXPECT_EQ (pieces.finish(), expected);
}
