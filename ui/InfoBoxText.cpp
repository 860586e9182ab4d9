/*
 * Copies the description into a UTF-32 buffer up to the limit, breaking long words on the way.
 */
#include "ui/InfoBoxText.h"

#include <vector>

juce::String infoBoxText (const juce::String& description)
{
    std::vector<juce::juce_wchar> shown;
    shown.reserve ((size_t) juce::jmin (description.length(), infoBoxMaxCharacters) + 64);

    int taken = 0;
    int wordLength = 0;
    auto text = description.getCharPointer();

    for (; ! text.isEmpty() && taken < infoBoxMaxCharacters; ++taken)
    {
        const auto c = text.getAndAdvance();
        const bool breaksWords = c == ' ' || c == '\t' || c == '\r' || c == '\n';

        if (breaksWords)
            wordLength = 0;
        else if (++wordLength > infoBoxMaxWordLength)
        {
            // Character 65 of a word starts a new line and counts as its first: 130 characters
            // become 64, 64 and 2.
            shown.push_back ('\n');
            wordLength = 1;
        }

        shown.push_back (c);
    }

    shown.push_back (0);
    auto result = juce::String (juce::CharPointer_UTF32 (shown.data()));

    // A text of exactly infoBoxMaxCharacters is used up here and gets no note.
    if (! text.isEmpty())
        result << "\n...\n" << TRANS ("info.shortened");

    return result;
}
