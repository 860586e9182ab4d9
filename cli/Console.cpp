#include "cli/Console.h"

#include "device/DeviceText.h"

#include <ostream>
#include <vector>

Console::Console (std::ostream& output, std::ostream& errors, bool isTerminal) noexcept
    : out (output), err (errors), outIsTerminal (isTerminal)
{
}

void Console::line (const juce::String& text) const
{
    if (! out.fail())
        out << printable (text).toRawUTF8() << '\n' << std::flush;
}

void Console::record (const JsonLine& json) const
{
    if (! out.fail())
        out << json.toString() << '\n' << std::flush;
}

void Console::error (const juce::String& sentence) const
{
    if (! err.fail())
        err << programName << ": " << printable (sentence).toRawUTF8() << '\n' << std::flush;
}

bool Console::outputLost() const noexcept
{
    return out.fail();
}

juce::String Console::printable (const juce::String& untrusted)
{
    std::vector<juce::juce_wchar> characters;

    // Ill-formed UTF-8 comes out of the decoding as U+FFFD already.
    for (const auto c : codePointsOfUtf8 (untrusted.toRawUTF8()))
    {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        characters.push_back (static_cast<juce::juce_wchar> (control ? 0xfffd : c));
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
