/*
 * Checks how infoBoxText prepares a description for the text box: too long a text is cut and ends
 * with a note, and too long a word is broken by line breaks. The first test calls the function
 * directly with texts around both limits. The second sends megabytes of notes through a real
 * screen and looks at what the editor then holds.
 */
#include "ui/InfoBoxText.h"
#include "ui/ScreenTestSupport.h"

namespace
{
/// The longest run of characters without a space or line break.
int longestWord (const juce::String& text)
{
    int longest = 0, current = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Counts characters, not bytes, as the pointer advances by whole characters: "ab cde"
        // gives 1, 2, 0, 1, 2, 3 and so 3.
        current = (c == ' ' || c == '\n' || c == '\r' || c == '\t') ? 0 : current + 1;
        longest = juce::jmax (longest, current);
    }
    return longest;
}

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (piece), times);
}
} // namespace

TEST (InfoBoxText, ShortTextsStayAsTheyAreLongOnesAreCutAndBroken)
{
    struct Case
    {
        const char* name;
        juce::String description;
        bool shortened;
    };

    // Breaking and cutting are separate: a word one past the limit gets a line break but no
    // closing note, so its `shortened` is false.
    const Case cases[] {
        { "ordinary description", "Product: X\nVersion: 1\n\nNotes with words.", false },
        { "long word at the limit", repeated ("a", infoBoxMaxWordLength), false },
        { "word one past the limit", repeated ("b", infoBoxMaxWordLength + 1), false },
        { "exactly the most characters", repeated ("c d ", infoBoxMaxCharacters / 4), false },
        { "one character more", repeated ("c d ", infoBoxMaxCharacters / 4) + "e", true },
        { "4 MiB in one word", repeated ("x", 4 * 1024 * 1024), true },
        { "Chinese notes in one run", repeated ("固件说明", 40000), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shown = infoBoxText (c.description);

        EXPECT_LE (longestWord (shown), infoBoxMaxWordLength);
        EXPECT_EQ (shown.endsWith ("\n...\n" + TRANS ("info.shortened")), c.shortened);

        // Nothing but the inserted line breaks is changed, nothing of the kept part is lost.
        const auto kept = c.description.substring (0, infoBoxMaxCharacters);
        const auto body = c.shortened ? shown.upToLastOccurrenceOf ("\n...\n", false, false) : shown;
        EXPECT_EQ (body.removeCharacters ("\n"), kept.removeCharacters ("\n"));

        // The comparison above ignores line breaks, so it would miss a needless one. A text within
        // both limits must therefore come back exactly as it was.
        if (longestWord (c.description) <= infoBoxMaxWordLength && ! c.shortened)
        {
            EXPECT_EQ (shown, c.description);
        }
    }
}

class InfoBox : public ScreenFixture {};

TEST_F (InfoBox, NotesOfMegabytesInOneWordShowTheirBeginning)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    // With the 9 characters of the two tags the notes are 4194297 bytes long, 7 short of 4 MiB.
    image.notes = "[en]" + std::string (4 * 1024 * 1024 - 16, 'N') + "[/en]";

    openScreen();
    screen->fileChosen (writeImage (image));

    const auto& box = screen->getInfoEditor();
    EXPECT_TRUE (box.getText().startsWith ("Product: Sample Device"));
    EXPECT_TRUE (box.getText().endsWith (text ("info.shortened")));
    // Allows one inserted break for each infoBoxMaxWordLength characters kept, and 200 more for
    // the closing note.
    EXPECT_LE (box.getText().length(), infoBoxMaxCharacters + infoBoxMaxCharacters / infoBoxMaxWordLength + 200);
    EXPECT_GT (box.getTextHeight(), 0); // lays the text out
}
