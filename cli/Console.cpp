/*
 * Writes result lines, JSON records and error sentences to two streams, checking before each write
 * whether that stream has already failed. Nothing clears a failure, so it lasts.
 */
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

// Unlike line(), this writes the text as toString() gives it, without printable().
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
    return printableText (untrusted);
}
