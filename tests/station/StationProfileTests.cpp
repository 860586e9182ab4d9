// The station profile: what a line writes once, and every way a profile is refused.

#include "station/StationProfile.h"
#include "resources/Catalogues.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using testsupport::TempFolder;

// Relative paths in a parsed profile are expected to start here. The folder is not created: parse
// gets its text from memory, and the tests compare only the resulting paths.
const juce::File profileFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("line-7");

// Parses a literal as if it were the content of a file in profileFolder. The last argument is the
// name that refusals use for the profile, quotes included. strlen ends the text at its first NUL,
// so a text with a NUL inside cannot be passed through here.
StationProfile::Loaded parsed (const char* text)
{
    return StationProfile::parse (juce::MemoryBlock (text, std::strlen (text)), profileFolder, "'bench.profile'");
}

/// The window shows a refusal in the user's language: its key is in each catalogue, and every
/// placeholder of the text gets its value.
void expectTranslatedInEveryCatalogue (const StationProfile::Loaded& loaded)
{
    for (auto* catalogue : { Catalogues::english, Catalogues::simplifiedChinese, Catalogues::traditionalChinese })
    {
        // The mappings are held for the whole process, and JUCE takes ownership of the new object.
        // It has to be in place before the translation is asked for.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::String::fromUTF8 (catalogue()), false));
        const auto text = loaded.translatedProblem();
        // Removed, and thereby deleted, before the checks, so no catalogue is left behind for
        // other tests whatever the outcome.
        juce::LocalisedStrings::setCurrentMappings (nullptr);

        // JUCE gives an unknown key back unchanged, so a text equal to its key means the catalogue
        // has no entry.
        EXPECT_NE (text, loaded.problemKey) << "not in a catalogue: " << loaded.problemKey;
        EXPECT_FALSE (text.containsChar ('{')) << text;
        EXPECT_TRUE (text.contains (loaded.problemValues["{file}"])) << text;
    }
}

} // namespace

// One profile written in the different ways that are accepted: comment and empty lines, no space
// around the equals sign, spaces before a key and after a value, and a line that ends in CR LF.
TEST (StationProfile, ReadsEveryKey)
{
    const auto loaded = parsed ("# line 7, bench B\n"
                                "image = fw/device-2.1.bin\n"
                                "trusted-key = line.pub\n"
                                "trusted-key=/etc/device-updater/trusted-keys/vek.pub\n"
                                "   require-signature =   yes  \r\n"
                                "log = results.csv\n"
                                "\n"
                                "slot.1 = 1-2.1\n"
                                "slot.left-top = 1-2.2   \n"
                                "only-slots = yes\n"
                                "reinstall = no\n"
                                "allow-older = yes\n"
                                "settle = 5\n");

    ASSERT_TRUE (loaded.profile.has_value()) << loaded.problem;
    const auto& profile = *loaded.profile;
    EXPECT_EQ (profile.image, profileFolder.getChildFile ("fw/device-2.1.bin"));
    // trusted-key may be repeated and keeps the order of its lines, unlike image and log, which
    // are refused the second time.
    ASSERT_EQ (profile.trustedKeys.size(), 2);
    EXPECT_EQ (profile.trustedKeys[0], profileFolder.getChildFile ("line.pub"));
    // An absolute path is taken as it stands; the folder of the profile is not put before it.
    EXPECT_EQ (profile.trustedKeys[1], juce::File ("/etc/device-updater/trusted-keys/vek.pub"));
    EXPECT_TRUE (profile.requireSignature);
    ASSERT_TRUE (profile.log.has_value());
    EXPECT_EQ (*profile.log, profileFolder.getChildFile ("results.csv"));
    ASSERT_EQ (profile.slots.size(), 2u);
    // The slot's name is what follows "slot." in the key. The spaces after the port do not become
    // part of its value.
    EXPECT_EQ (profile.slots[1].name, "left-top");
    EXPECT_EQ (profile.slots[1].port, "1-2.2");
    EXPECT_TRUE (profile.onlySlots);
    EXPECT_FALSE (profile.reinstall);
    EXPECT_TRUE (profile.allowOlder);
    EXPECT_EQ (profile.settleSeconds, 5);
}

TEST (StationProfile, LeavesOutWhatIsNotGiven)
{
    // An image alone makes a valid profile. The text starts with a UTF-8 byte-order mark, which
    // must not become part of the first key, or image would be refused as unknown.
    const auto loaded = parsed ("\xef\xbb\xbfimage = /srv/fw/a#1.bin\n");

    ASSERT_TRUE (loaded.profile.has_value()) << loaded.problem;
    const auto& profile = *loaded.profile;
    EXPECT_EQ (profile.image, juce::File ("/srv/fw/a#1.bin"));   // a # inside a value is part of it
    EXPECT_TRUE (profile.trustedKeys.isEmpty());
    EXPECT_FALSE (profile.requireSignature);
    EXPECT_FALSE (profile.log.has_value());
    EXPECT_TRUE (profile.slots.empty());
    EXPECT_FALSE (profile.onlySlots);
    EXPECT_EQ (profile.settleSeconds, 0);
}

// Each text breaks one rule. Lines are counted from 1, and for a key or slot name given twice it
// is the later line that is named. The expected text is only a part of the problem, so some cases
// leave out its beginning.
TEST (StationProfile, RefusesWhatIsNotAProfileNamingTheLine)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* problemHas;
    };

    // settle accepts 0 to 600, so 601 is the first value too long. The twenty-digit one does not
    // fit in 64 bits and must still be refused with its own digits, not read as a wrapped number
    // that might fall in the range.
    const Case cases[] {
        { "unknown key",            "image = a.bin\nimgae = b.bin\n",           "line 2 of the station profile 'bench.profile': 'imgae' is not a key" },
        { "no equals sign",         "image = a.bin\nreinstall\n",               "line 2 of the station profile 'bench.profile' is not 'key = value'" },
        { "empty value",            "image =\n",                                "line 1 of the station profile 'bench.profile' needs a key and a value" },
        { "empty key",              "= a.bin\n",                                "needs a key and a value" },
        { "image twice",            "image = a.bin\nimage = b.bin\n",           "line 2 of the station profile 'bench.profile': 'image' is given twice" },
        { "log twice",              "image = a.bin\nlog = a.csv\nlog = b.csv\n", "line 3 of the station profile 'bench.profile': 'log' is given twice" },
        { "yes/no spelled otherwise", "image = a.bin\nreinstall = true\n",      "'reinstall' takes yes or no, not 'true'" },
        { "yes/no in capitals",     "image = a.bin\nonly-slots = YES\n",        "'only-slots' takes yes or no, not 'YES'" },
        { "settle not a number",    "image = a.bin\nsettle = 5s\n",             "'settle' takes whole seconds from 0 to 600, not '5s'" },
        { "settle negative",        "image = a.bin\nsettle = -1\n",             "'settle' takes whole seconds from 0 to 600, not '-1'" },
        { "settle too long",        "image = a.bin\nsettle = 601\n",            "'settle' takes whole seconds from 0 to 600, not '601'" },
        { "settle overflowing",     "image = a.bin\nsettle = 99999999999999999999\n", "not '99999999999999999999'" },
        { "slot without name",      "image = a.bin\nslot. = 1-2\n",             "a slot needs a name" },
        { "slot name twice",        "image = a.bin\nslot.1 = 1-2\nslot.1 = 1-3\n", "line 3 of the station profile 'bench.profile': slot '1' is given twice" },
        { "port in two slots",      "image = a.bin\nslot.1 = 1-2\nslot.2 = 1-2\n", "port 1-2 is given to slots '1' and '2'" },
        { "port with a space",      "image = a.bin\nslot.1 = 1-2 1-3\n",        "the port of slot '1' holds a space" },
        { "control character",      "image = a\x1b[2J.bin\n",                   "line 1 of the station profile 'bench.profile' holds a control character" },
        { "tab inside a value",     "image = a\tb.bin\n",                       "holds a control character" },
        { "no image",               "# nothing\nreinstall = yes\n",             "the station profile 'bench.profile' names no image" },
        { "empty file",             "",                                          "names no image" },
        { "invalid UTF-8",          "image = \xc3\x28.bin\n",                   "the station profile 'bench.profile' is not UTF-8 text" },
        { "encoded surrogate",      "image = \xed\xa0\x80.bin\n",               "is not UTF-8 text" },
        { "a key in another case",  "Image = a.bin\n",                           "'Image' is not a key" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loaded = parsed (c.text);
        EXPECT_FALSE (loaded.profile.has_value());
        EXPECT_TRUE (loaded.problem.contains (juce::String::fromUTF8 (c.problemHas))) << loaded.problem;
        EXPECT_TRUE (loaded.problem.endsWithChar ('.')) << loaded.problem;
        // The same refusal is checked in the three catalogues, so a new kind of refusal needs its
        // key and placeholders in each of them as well.
        expectTranslatedInEveryCatalogue (loaded);
    }
}

TEST (StationProfile, RefusesANulByte)
{
    const char text[] = "image = a.bin\n\0reinstall = yes\n";
    // The size is sizeof less the literal's own terminator, so the NUL in the middle stays in the
    // block. With strlen the text would end after the first line, which alone is a valid profile.
    const auto loaded = StationProfile::parse (juce::MemoryBlock (text, sizeof (text) - 1), profileFolder, "'p'");
    EXPECT_FALSE (loaded.profile.has_value());
    EXPECT_TRUE (loaded.problem.contains ("is not UTF-8 text")) << loaded.problem;
}

TEST (StationProfile, SlotNamesAndOnlySlots)
{
    auto loaded = parsed ("image = a.bin\nslot.A = 1-2.1\nslot.B = 1-2.2\n");
    ASSERT_TRUE (loaded.profile.has_value()) << loaded.problem;
    // A copy, so that the cases can switch onlySlots without parsing again.
    auto profile = *loaded.profile;

    struct Case
    {
        const char* port;
        bool onlySlots;
        const char* slotName;
        bool allowed;
    };

    // A port that belongs to no slot gets an empty name and is allowed only while onlySlots is
    // off. 1-2.3 shows both sides: allowed with false, refused with true.
    const Case cases[] {
        { "1-2.1", false, "A", true },
        { "1-2.2", true,  "B", true },
        { "1-2.3", false, "",  true },
        { "1-2.3", true,  "",  false },
        { "",      true,  "",  false },   // a unit whose port is not known is never a named slot's
        { "",      false, "",  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.port) + (c.onlySlots ? " only-slots" : ""));
        profile.onlySlots = c.onlySlots;
        EXPECT_EQ (profile.slotNameOf (c.port), c.slotName);
        EXPECT_EQ (profile.allows (c.port), c.allowed);
    }
}

TEST (StationProfile, LoadsOnlyARegularFileOfBoundedSize)
{
    TempFolder folder;
    const auto good = folder.file ("line.profile");
    ASSERT_TRUE (good.replaceWithText ("image = fw.bin\n"));
    const auto big = folder.file ("big.profile");
    // Everything after the first line is a comment, so only the size can be the reason to refuse
    // it: at least 15 + 7000 * 10 = 70,015 bytes, over the limit of 65,536.
    ASSERT_TRUE (big.replaceWithText ("image = fw.bin\n" + juce::String::repeatedString ("# padding\n", 7000)));
    const auto missing = folder.file ("none.profile");
    const auto sub = folder.file ("sub");
    ASSERT_TRUE (sub.createDirectory());

    const auto loaded = StationProfile::load (good);
    ASSERT_TRUE (loaded.profile.has_value()) << loaded.problem;
    EXPECT_EQ (loaded.profile->image, folder.file ("fw.bin"));   // relative to the profile's folder

    const auto named = folder.file (juce::String::fromUTF8 ("\xe7\xba\xbf\xe4\xbd\x93 7.profile"));   // a name beyond ASCII, with a space
    ASSERT_TRUE (named.replaceWithText ("image = fw.bin\n"));
    const auto loadedByName = StationProfile::load (named);
    EXPECT_TRUE (loadedByName.profile.has_value()) << loadedByName.problem;

    struct Case
    {
        const char* name;
        juce::File file;
        const char* problemHas;
    };

    const Case cases[] {
        { "larger than 64 KiB", big,     "is larger than 64 KiB" },
        { "missing",            missing, "does not exist" },
        { "a folder",           sub,     "is not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto refused = StationProfile::load (c.file);
        EXPECT_FALSE (refused.profile.has_value());
        EXPECT_TRUE (refused.problem.contains (c.problemHas)) << refused.problem;
        // load has to name the profile by its full path, where parse uses the name it is given.
        EXPECT_TRUE (refused.problem.contains (c.file.getFullPathName())) << refused.problem;
        expectTranslatedInEveryCatalogue (refused);
    }
}
