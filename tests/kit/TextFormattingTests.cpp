/*
 * Checks the text that the kit's formatting functions return for bit patterns and byte sizes. Each
 * test walks a table of inputs with the exact string expected and streams the input into the
 * failure message, so a broken row can be found from the output alone. The tests share no state
 * and may run in any order.
 */
#include "kit/util/TextFormatting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;

TEST (TextFormatting, BinaryTextGroupsBitsInFoursWithoutTrailingSpace)
{
    struct Case { uint32 value; int bits; const char* expected; };
    // The count sets how many low bits are shown and stops at 32: asking for 40 gives the same
    // text as 32. A zero or negative count gives an empty text. 0xA5 with 8 bits is 1010 then
    // 0101, with no space after the last group.
    const Case cases[] = {
        { 5, 3, "101" },
        { 0x80, 8, "1000 0000" },
        { 0xA5, 8, "1010 0101" },
        { 0x12345, 20, "0001 0010 0011 0100 0101" },
        { 0xFFu, 4, "1111" },                   // only the lowest bits count
        { 0x80000001u, 32, "1000 0000 0000 0000 0000 0000 0000 0001" },
        { 0x80000001u, 40, "1000 0000 0000 0000 0000 0000 0000 0001" },
        { 7, 0, "" },
        { 7, -3, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (binaryText (c.value, c.bits), String (c.expected)) << c.value << " with " << c.bits << " bits";
}

TEST (TextFormatting, ByteSizeTextPicksUnitAndPrecision)
{
    struct Case { double bytes; const char* expected; };
    // Sizes below 1024 are whole bytes without decimals. From there the scaled number decides the
    // precision: three decimals up to and including 10, two up to and including 100, one above, so
    // 200 * 1024 becomes 200.0 KB.
    const Case cases[] = {
        { 0, "0 B" },
        { 512, "512 B" },
        { 1023, "1023 B" },
        { 1024, "1.000 KB" },
        { 1536, "1.500 KB" },
        { 10 * 1024, "10.000 KB" },             // 10 is not above 10
        { 50 * 1024, "50.00 KB" },
        { 100 * 1024, "100.00 KB" },            // 100 is not above 100
        { 200 * 1024, "200.0 KB" },
        { 1048576, "1.000 MB" },
        { std::pow (1024.0, 9) * 3, "3.000 BB" },
        { std::pow (1024.0, 10), "too large" },
        { std::pow (1024.0, 12), "too large" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (byteSizeText (c.bytes, false), String (c.expected)) << c.bytes;
}

TEST (TextFormatting, ByteSizeTextGroupsDigitsByThousands)
{
    struct Case { double bytes; const char* expected; };
    // Groups after the first keep their leading zeros, as 1005 and 12000034 show. Zero has no
    // digits to group and gives an empty text.
    const Case cases[] = {
        { 0, "" },
        { 7, "7" },
        { 999, "999" },
        { 1000, "1,000" },
        { 1005, "1,005" },
        { 1234567, "1,234,567" },
        { 1000000, "1,000,000" },
        { 12000034, "12,000,034" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (byteSizeText (c.bytes, true), String (c.expected)) << c.bytes;
}

TEST (TextFormatting, SizeTextWithByteCountShowsUnitAndExactCount)
{
    struct Case { double bytes; const char* expected; };
    // The unit part drops its decimals when the fraction is below 0.001, and TB is the largest
    // unit used here, so 2048 TB is not carried further. 1536 / 1024 is 1.5 and keeps three
    // decimals.
    const Case cases[] = {
        { 0, "0 Bytes (0)" },
        { 512, "512 Bytes (512)" },
        { 1000, "1000 Bytes (1,000)" },
        { 1024, "1 KB (1,024)" },
        { 1025, "1 KB (1,025)" },               // fraction 0.00098 is below 0.001
        { 1536, "1.500 KB (1,536)" },
        { 1000001, "976.563 KB (1,000,001)" },
        { 1048576, "1 MB (1,048,576)" },
        { 1500000, "1.431 MB (1,500,000)" },
        { 1073741824.0 * 3, "3 GB (3,221,225,472)" },
        { 1099511627776.0 * 2048, "2048 TB (2,251,799,813,685,248)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sizeTextWithByteCount (c.bytes), String (c.expected)) << c.bytes;

    // 976.5625 lies halfway between two texts: "%.3lf" rounds it as the C library does
    // (976.562 with glibc, 976.563 with Windows' msvcrt). The byte count is exact everywhere.
    const auto halfway = sizeTextWithByteCount (1000000);
    EXPECT_TRUE (halfway.startsWith ("976.56")) << halfway;
    EXPECT_TRUE (halfway.endsWith (" KB (1,000,000)")) << halfway;
}
