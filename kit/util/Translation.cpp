#include "kit/util/Translation.h"

#include "kit/util/FontPlaces.h"
#include "kit/util/SystemTypefaceGlyphs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

void setTranslationForDisplayLanguage (const juce::String& displayLanguage, const char* defaultText,
                                       const char* simplifiedText, const char* traditionalText)
{
    installTranslation (catalogueForDisplayLanguage (displayLanguage, defaultText,
                                                     simplifiedText, traditionalText));
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultTypefaceName());
}

void setTranslationForSystemLanguage (const char* defaultText, const char* simplifiedText,
                                      const char* traditionalText)
{
    setTranslationForDisplayLanguage (juce::SystemStats::getDisplayLanguage(), defaultText,
                                      simplifiedText, traditionalText);
}

namespace
{
/// One face of a font file, opened by path: FreeType reads only the tables and outlines asked
/// for, through reads of the file rather than a mapping of it (a CJK font is several megabytes,
/// and each glyph touched in a mapping keeps the pages around it resident too), so the file is
/// neither read whole nor held. Glyphs are loaded on first use, like the framework's own
/// typefaces. Used on one thread at a time.
class FontFileTypeface final : public juce::CustomTypeface
{
public:
    /// Null when the file cannot be opened or has no scalable face of that index.
    static juce::Typeface::Ptr open (const juce::File& file, int faceIndex)
    {
        std::unique_ptr<FontFileTypeface> typeface (new FontFileTypeface (file, faceIndex));

        if (typeface->face == nullptr || ! FT_IS_SCALABLE (typeface->face))
            return nullptr;

        return typeface.release();
    }

    ~FontFileTypeface() override
    {
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    /// Whether the face itself has an outline for the character: unlike the typeface's glyph
    /// lookups, this never answers with a glyph of the fallback typeface.
    bool hasOwnOutline (juce::juce_wchar character)
    {
        return loadOutline (character) != 0 && face->glyph->outline.n_contours > 0;
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        const auto glyphIndex = loadOutline (character);

        if (glyphIndex == 0)
            return false;

        juce::Path outline;

        if (! appendOutline (outline, face->glyph->outline))
            return false;

        addGlyph (character, outline, (float) face->glyph->metrics.horiAdvance * unitsToHeight);

        if (FT_HAS_KERNING (face))
            addKerningPairs (character, glyphIndex);

        return true;
    }

private:
    FontFileTypeface (const juce::File& file, int faceIndex)
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }

        input = file.createInputStream();

        if (input == nullptr)
            return;

        stream.size = (unsigned long) input->getTotalLength();
        stream.descriptor.pointer = input.get();
        stream.read = readFromFile;

        FT_Open_Args arguments {};
        arguments.flags = FT_OPEN_STREAM;
        arguments.stream = &stream;

        if (FT_Open_Face (library, &arguments, faceIndex, &face) != 0)
        {
            face = nullptr;
            return;
        }

        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        // Outlines in font units, scaled so that ascent + descent = 1, as the framework's are.
        const auto height = (float) (face->ascender - face->descender);
        unitsToHeight = height > 0 ? 1.0f / height : 0.0f;
        setCharacteristics (face->family_name, face->style_name, (float) face->ascender * unitsToHeight, L' ');
    }

    /// Loads the character's outline into the face's glyph slot; its glyph index, or 0 when
    /// the face has no outline for it.
    FT_UInt loadOutline (juce::juce_wchar character)
    {
        const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

        if (glyphIndex == 0
            || FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return 0;

        return glyphIndex;
    }

    bool appendOutline (juce::Path& path, FT_Outline& outline) const
    {
        struct Target
        {
            juce::Path& path;
            float scale;

            juce::Point<float> at (const FT_Vector* v) const { return { (float) v->x * scale, (float) -v->y * scale }; }
        };

        FT_Outline_Funcs calls {};
        calls.move_to = [] (const FT_Vector* to, void* user)
        {
            auto& t = *static_cast<Target*> (user);

            if (! t.path.isEmpty())
                t.path.closeSubPath();

            t.path.startNewSubPath (t.at (to));
            return 0;
        };
        calls.line_to = [] (const FT_Vector* to, void* user)
        {
            auto& t = *static_cast<Target*> (user);
            t.path.lineTo (t.at (to));
            return 0;
        };
        calls.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& t = *static_cast<Target*> (user);
            t.path.quadraticTo (t.at (control), t.at (to));
            return 0;
        };
        calls.cubic_to = [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
        {
            auto& t = *static_cast<Target*> (user);
            t.path.cubicTo (t.at (control1), t.at (control2), t.at (to));
            return 0;
        };

        Target target { path, unitsToHeight };

        if (FT_Outline_Decompose (&outline, &calls, &target) != 0)
            return false;

        if (! path.isEmpty())
            path.closeSubPath();

        return true;
    }

    /// The pairs that start with the new character, as the framework's typefaces keep them.
    /// A face without a kerning table (most CJK faces) has none: then the character map, tens
    /// of thousands of entries, is not walked for every glyph.
    void addKerningPairs (juce::juce_wchar character, FT_UInt glyphIndex)
    {
        if (! FT_HAS_KERNING (face))
            return;

        FT_UInt rightGlyph = 0;

        for (auto right = FT_Get_First_Char (face, &rightGlyph); rightGlyph != 0;
             right = FT_Get_Next_Char (face, right, &rightGlyph))
        {
            FT_Vector kerning {};

            if (FT_Get_Kerning (face, glyphIndex, rightGlyph, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair (character, (juce::juce_wchar) right, (float) kerning.x * unitsToHeight);
        }
    }

    /// FreeType's read of `count` bytes at `offset` (a count of 0 only moves: 0 is success).
    static unsigned long readFromFile (FT_Stream from, unsigned long offset, unsigned char* buffer, unsigned long count)
    {
        auto& in = *static_cast<juce::FileInputStream*> (from->descriptor.pointer);

        if (! in.setPosition ((juce::int64) offset))
            return count == 0 ? 1 : 0;

        if (count == 0)
            return 0;

        const auto read = in.read (buffer, (int) juce::jmin (count, (unsigned long) std::numeric_limits<int>::max()));
        return read > 0 ? (unsigned long) read : 0;
    }

    std::unique_ptr<juce::FileInputStream> input;
    FT_StreamRec stream {};   // outlives the face: FreeType leaves a caller's stream to the caller
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float unitsToHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (FontFileTypeface)
};

bool hasOutline (juce::Typeface& typeface, juce::juce_wchar character)
{
    if (auto* fromFile = dynamic_cast<FontFileTypeface*> (&typeface))
        return fromFile->hasOwnOutline (character);

    return systemTypefaceHasOutline (typeface, character);
}

juce::Array<juce::File> installedFontFiles()
{
    // Font collections (.ttc) are included: the font list of the framework skips them, but
    // most CJK fonts come as collections.
    juce::Array<juce::File> files;

    for (auto& folder : FontPlaces::fontFolders())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.ttc;*.ttf;*.otf"))
            files.add (entry.getFile());

    // Well-known families first, so the choice does not depend on directory order.
    const auto preferred = FontPlaces::preferredFileNames();

    auto rank = [&preferred] (const juce::File& f)
    {
        for (int i = 0; i < preferred.size(); ++i)
            if (f.getFileNameWithoutExtension().containsIgnoreCase (preferred[i]))
                return i;
        return preferred.size();
    };

    std::stable_sort (files.begin(), files.end(),
                      [&rank] (const juce::File& a, const juce::File& b) { return rank (a) < rank (b); });
    return files;
}

juce::Typeface::Ptr firstLatinAndChineseTypeface (const juce::Array<juce::File>& files)
{
    for (auto& file : files)
        if (auto typeface = createTypefaceForFontFile (file))
            if (canDrawLatinAndChinese (*typeface))
                return typeface;

    return nullptr;
}

juce::Typeface::Ptr findChineseTypeface()
{
    if (juce::Font::findAllTypefaceNames().contains ("SimSun"))
    {
        auto simSun = juce::Typeface::createSystemTypefaceFor (juce::Font ("SimSun", 12.0f, juce::Font::plain));
        if (simSun != nullptr && simSun->getName() == "SimSun")
            return simSun;
    }

    if (auto typeface = firstLatinAndChineseTypeface (FontPlaces::knownChineseFontFiles()))
        return typeface;

    return firstLatinAndChineseTypeface (installedFontFiles());
}
} // namespace

bool canDrawLatinAndChinese (juce::Typeface& typeface)
{
    // A Latin letter; a character both scripts share; one Simplified and its Traditional form.
    for (auto character : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0x4e2d, (juce::juce_wchar) 0x8bbe, (juce::juce_wchar) 0x8a2d })
        if (! hasOutline (typeface, character))
            return false;

    return true;
}

juce::Typeface::Ptr createTypefaceForFontFile (const juce::File& file, int faceIndex)
{
    return FontFileTypeface::open (file, faceIndex);
}

juce::Typeface::Ptr defaultTypeface()
{
    static const juce::Typeface::Ptr typeface = findChineseTypeface();
    return typeface;
}

juce::String defaultTypefaceName()
{
    auto typeface = defaultTypeface();
    return typeface != nullptr ? typeface->getName() : juce::String ("SimSun");
}
