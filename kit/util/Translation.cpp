#include "kit/util/Translation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

void installTranslation (const char* catalogueText)
{
    LocalisedStrings::setCurrentMappings (
        new LocalisedStrings (String::fromUTF8 (catalogueText), false));
}

const char* catalogueForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                         const char* simplifiedText, const char* traditionalText)
{
    for (auto* code : { "zh-HK", "zh-TW", "zh-MO" })
        if (displayLanguage == code)
            return traditionalText;

    for (auto* code : { "zh-SG", "zh-CN" })
        if (displayLanguage == code)
            return simplifiedText;

    return defaultText;
}

void setTranslationForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                       const char* simplifiedText, const char* traditionalText)
{
    installTranslation (catalogueForDisplayLanguage (displayLanguage, defaultText,
                                                     simplifiedText, traditionalText));
    LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultTypefaceName());
}

void setTranslationForSystemLanguage (const char* defaultText, const char* simplifiedText,
                                      const char* traditionalText)
{
    setTranslationForDisplayLanguage (SystemStats::getDisplayLanguage(), defaultText,
                                      simplifiedText, traditionalText);
}

static bool hasOutline (Typeface& typeface, juce_wchar character)
{
    // Freetype typefaces number their glyphs by character; a missing character is left
    // out or replaced, so ask for the character itself and a real outline.
    Array<int> glyphs;
    Array<float> offsets;
    typeface.getGlyphPositions (String::charToString (character), glyphs, offsets);

    Path outline;
    return glyphs.size() == 1 && glyphs[0] == (int) character
        && typeface.getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}

bool canDrawLatinAndChinese (Typeface& typeface)
{
    return hasOutline (typeface, 'A') && hasOutline (typeface, 0x4e2d) && hasOutline (typeface, 0x8a2d);
}

static Array<File> chineseFontFileCandidates()
{
    // Font collections (.ttc) are included: the font list of the framework skips them, but
    // most CJK fonts of Linux distributions come as collections.
    Array<File> candidates;

    for (auto* folder : { "/usr/share/fonts", "/usr/local/share/fonts" })
        for (const auto& entry : RangedDirectoryIterator (File (folder), true, "*.ttc;*.ttf;*.otf"))
            candidates.add (entry.getFile());

    for (auto& dir : { File::getSpecialLocation (File::userHomeDirectory).getChildFile (".fonts"),
                       File::getSpecialLocation (File::userHomeDirectory).getChildFile (".local/share/fonts") })
        for (const auto& entry : RangedDirectoryIterator (dir, true, "*.ttc;*.ttf;*.otf"))
            candidates.add (entry.getFile());

    // Well-known families first, so the choice does not depend on directory order.
    const StringArray preferred { "wqy-microhei", "NotoSansCJK-Regular", "wqy-zenhei", "uming" };

    auto rank = [&preferred] (const File& f)
    {
        for (int i = 0; i < preferred.size(); ++i)
            if (f.getFileNameWithoutExtension().containsIgnoreCase (preferred[i]))
                return i;
        return preferred.size();
    };

    std::stable_sort (candidates.begin(), candidates.end(),
                      [&rank] (const File& a, const File& b) { return rank (a) < rank (b); });
    return candidates;
}

static Typeface::Ptr findChineseTypeface()
{
    if (Font::findAllTypefaceNames().contains ("SimSun"))
    {
        auto simSun = Typeface::createSystemTypefaceFor (Font ("SimSun", 12.0f, Font::plain));
        if (simSun != nullptr && simSun->getName() == "SimSun")
            return simSun;
    }

    for (auto& file : chineseFontFileCandidates())
    {
        MemoryBlock data;
        if (! file.loadFileAsData (data))
            continue;

        // Loads the first face of a collection; the typeface keeps its own copy of the data.
        if (auto typeface = Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
            if (canDrawLatinAndChinese (*typeface))
                return typeface;
    }

    return nullptr;
}

Typeface::Ptr defaultTypeface()
{
    static const Typeface::Ptr typeface = findChineseTypeface();
    return typeface;
}

String defaultTypefaceName()
{
    auto typeface = defaultTypeface();
    return typeface != nullptr ? typeface->getName() : String ("SimSun");
}

} // namespace juce
