// The text the description box shows for an image (ImageDescription, SignatureDescription):
// the product and version lines, the signature's headline, what is wrong with the payload and
// the notes in the current language, for the image cases the engine's tests go through.

#include "resources/Catalogues.h"
#include "kit/util/Translation.h"
#include "ui/ImageDescription.h"
#include "update/FirmwareImage.h"
#include "update/FirmwareImageCases.h"
#include "update/SignedImageCases.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

namespace
{

using ImageDescriptionTest = testsupport::EnglishImageTest;

} // namespace

// Both the result of opening and the text are checked for each case, so a case that must not open
// still has its expected description compared.
TEST_F (ImageDescriptionTest, OfEachHeaderCase)
{
    testsupport::forEachHeaderCase (folder, [] (const testsupport::HeaderCase& c, FirmwareImage& image, bool opened)
    {
        EXPECT_EQ (opened, c.opens);
        EXPECT_EQ (ImageDescription::of (image), c.description);
    });
}

// The same file is described twice. Under English the text ends with the [en] notes, "Fixes";
// under the Chinese catalogue it ends with the [zh-CN] notes.
TEST_F (ImageDescriptionTest, FollowsTheActiveLanguage)
{
    auto s = testsupport::englishImage (0);
    s.notes = "[en]Fixes[/en][zh-CN]修复[/zh-CN]";
    const auto path = folder.write ("lang.bin", s.build());

    FirmwareImage image;
    ASSERT_TRUE (image.open (path));
    EXPECT_TRUE (ImageDescription::of (image).endsWith ("\n\nFixes"));

    testsupport::ScopedCatalogue chinese ("zh-CN", juce::CharPointer_UTF8 ("产品："), juce::CharPointer_UTF8 ("版本："));
    // The header is read again after the switch, before the new description is asked for, so the
    // notes can be taken for the language now active.
    ASSERT_TRUE (image.readHeader());
    // "Not signed" stays English here because the Chinese catalogue above is given only the
    // product and version labels.
    EXPECT_EQ (ImageDescription::of (image),
               juce::String (juce::CharPointer_UTF8 ("产品：Widget X\n版本：2.5.1\nNot signed\n\n修复")));
}

TEST_F (ImageDescriptionTest, AnImageOfAManufacturerNotAcceptedHasNone)
{
    const auto path = folder.write ("m.bin", testsupport::englishImage (0).build());
    FirmwareImage image;
    // The accepted name has to be set before open(). The same sample image opens in the tests
    // above, so the refusal here comes from the manufacturer.
    image.addAcceptedManufacturer ("Other");
    EXPECT_FALSE (image.open (path));
    EXPECT_TRUE (ImageDescription::of (image).isEmpty());
}

TEST_F (ImageDescriptionTest, AVersion2CopyIsDescribedAsItsOriginal)
{
    auto s = testsupport::englishImage (0);
    s.payloadSize = 2000;

    FirmwareImage source;
    ASSERT_TRUE (source.open (folder.write ("v0.bin", s.build())));
    const auto target = folder.file ("v2.bin").getFullPathName();
    ASSERT_TRUE (source.saveAsVersion2 (target));

    FirmwareImage copy;
    ASSERT_TRUE (copy.open (target));
    // Comparing with the source instead of a fixed text makes the copy answer for every line at
    // once: product, version, signature and notes.
    EXPECT_EQ (ImageDescription::of (copy), ImageDescription::of (source));
}

TEST_F (ImageDescriptionTest, HostileNotesAreShownOnlyAsFarAsTheFileHoldsThem)
{
    for (const auto& c : testsupport::hostileNotesCases())
    {
        SCOPED_TRACE (c.name);
        hidsim::SampleImage s;
        const auto bytes = testsupport::hostileNotesImage (c, s);

        FirmwareImage image;
        // Damaged notes must not keep the image from opening; they only decide whether "Fixes" is
        // shown.
        ASSERT_TRUE (image.open (folder.write ("hostile.bin", bytes)));
        EXPECT_EQ (ImageDescription::of (image).contains ("Fixes"), c.notesShown);
        // The blank line belongs to the expected start, so the lines above the notes must be whole
        // even when no notes follow.
        EXPECT_TRUE (ImageDescription::of (image).startsWith ("Product: Widget X\nVersion: 2.5.1\nNot signed\n\n"));
    }
}

TEST_F (ImageDescriptionTest, SaysWhatIsWrongWithThePayload)
{
    installTranslation (Catalogues::english());

    for (const auto& c : testsupport::payloadCases())
    {
        SCOPED_TRACE (c.name);
        auto bytes = testsupport::payloadCaseImage (c).build();
        // The change is made to the finished bytes, after build() has laid them out, so the file
        // can contradict its own header.
        c.change (bytes);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", bytes)));
        // With empty payloadLines this is "Not signed", a blank line and "Fixes". Lines that are
        // not empty must end with their own line break to keep that blank line.
        EXPECT_EQ (ImageDescription::of (image), "Product: Widget X\nVersion: 2.5.1\nNot signed\n" + c.payloadLines + "\nFixes");
    }

    // The mappings hold for the whole process. SignatureDescription below searches for
    // untranslated keys, which a catalogue left installed could replace with English text.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (SignatureDescription, SaysAnImageChangedWhileReadAndOnlyAValidSignatureIsValid)
{
    testsupport::forEachChangedBetweenReads ([] (const testsupport::ChangedCase& c, const FirmwareImage& image)
    {
        const auto description = ImageDescription::of (image);
        // No catalogue is installed in this test, so the description holds the keys themselves.
        // Each check works both ways: the key must be there when the flag is set and absent when
        // it is not.
        EXPECT_EQ (description.contains ("signature.changedHeadline"), c.changedWhileRead) << description;
        EXPECT_EQ (description.contains ("signature.valid"), c.writable) << description;
    });
}
