#include "cli/Console.h"

#include <ostream>

Console::Console (std::ostream& output, std::ostream& errors, bool isTerminal) noexcept
    : out (output), err (errors), outIsTerminal (isTerminal)
{
}

void Console::line (const juce::String& text) const
{
    if (! out.fail())
        out << text.toRawUTF8() << '\n' << std::flush;
}

void Console::record (const JsonLine& json) const
{
    if (! out.fail())
        out << json.toString() << '\n' << std::flush;
}

void Console::error (const juce::String& sentence) const
{
    if (! err.fail())
        err << programName << ": " << sentence.toRawUTF8() << '\n' << std::flush;
}

bool Console::outputLost() const noexcept
{
    return out.fail();
}

juce::String Console::printable (const juce::String& untrusted)
{
    juce::String result;
    result.preallocateBytes (untrusted.getNumBytesAsUTF8());

    for (auto p = untrusted.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool control = (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0);
        result += control ? juce::juce_wchar (0xfffd) : c;
    }

    return result;
}
