/*
 * Walks a HID report descriptor item by item, keeping the current global values and adding up
 * output bits per report id. The sums are judged only after the walk, because a report id can turn
 * up after other output items. What was filed under id 0 is then turned into bytes.
 */
#include "device/ReportDescriptor.h"

#include <map>
#include <vector>

int ReportDescriptor::unnumberedOutputReportBytes (const juce::uint8* descriptor, size_t size)
{
    struct Globals
    {
        juce::uint32 reportSize = 0, reportCount = 0, reportId = 0;
    };

    Globals globals;
    std::vector<Globals> pushed;
    std::map<juce::uint32, juce::uint64> outputBits;   // by report id
    size_t at = 0;

    while (descriptor != nullptr && at < size)
    {
        const auto prefix = descriptor[at++];

        // A long item: its data size and tag follow; nothing of it is read.
        if (prefix == 0xFE)
        {
            if (at + 2 > size)
                break;

            at += 2 + descriptor[at];
            continue;
        }

        // The two low bits code the data length, with 3 standing for four bytes: 0x95 is followed
        // by one byte, 0x96 by two.
        const size_t length = (prefix & 0x03) == 3 ? 4 : (size_t) (prefix & 0x03);

        if (at + length > size)
            break;

        juce::uint32 value = 0;

        for (size_t i = 0; i < length; ++i)
            value |= (juce::uint32) descriptor[at + i] << (8 * i);

        at += length;

        switch (prefix & 0xFC)
        {
            case 0x74: globals.reportSize = value; break;
            case 0x94: globals.reportCount = value; break;
            case 0x84: globals.reportId = value; break;
            case 0xA4: pushed.push_back (globals); break;
            case 0xB4: if (! pushed.empty()) { globals = pushed.back(); pushed.pop_back(); } break;
            // Widened before multiplying, as the product of two 32-bit values can overflow. Size 8
            // and count 64 add 512 bits, returned as 64 bytes.
            case 0x90: outputBits[globals.reportId] += (juce::uint64) globals.reportSize * globals.reportCount; break;
            default: break;
        }
    }

    // A descriptor that numbers any report numbers them all: there is no unnumbered one.
    for (auto& [id, bits] : outputBits)
        if (id != 0 && bits > 0)
            return 0;

    const auto found = outputBits.find (0);

    if (found == outputBits.end())
        return 0;

    return (int) juce::jmin<juce::uint64> ((found->second + 7) / 8, 1u << 20);
}
