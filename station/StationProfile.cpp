/*
 * Turns the text of a station profile into a StationProfile, or into one refusal that holds the
 * problem both as an English sentence and as a key with placeholder values. load checks the file
 * and reads it within a bound, then hands the bytes to parse, which checks the encoding, walks the
 * lines and gives each key and value to a single ProfileLines. That object writes straight into
 * the profile and remembers the keys it has met. The first problem ends the parse, so a partly
 * filled profile never leaves it. slotNameOf and allows then answer questions about a finished
 * profile.
 */
#include "station/StationProfile.h"

#include "kit/util/Utf8Text.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace
{

using Loaded = StationProfile::Loaded;

/// A problem in the console's English and as the catalogues hold it (a key and its values).
struct Said
{
    juce::String english;
    juce::String key;
    juce::StringPairArray values;

    // The English sentence decides: a Said made with `{}` is empty and means success, so a real
    // problem needs its English text.
    bool isEmpty() const noexcept   { return english.isEmpty(); }
};

Said said (const juce::String& english, const char* key, std::initializer_list<std::pair<const char*, juce::String>> values = {})
{
    Said problem { english, key, {} };

    // The names keep their braces, as in "{key}", because translatedProblem replaces them as plain
    // text.
    for (auto& [name, value] : values)
        problem.values.set (name, value);

    return problem;
}

Loaded refusal (const Said& problem)
{
    return { std::nullopt, problem.english, problem.key, problem.values };
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Refuses 0x00 to 0x1f and 0x7f to 0x9f; the no-break space 0xa0 passes. A tab is 0x09, so
        // one inside a key or value counts, while those at the ends were trimmed off by parse.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return true;
    }

    return false;
}

/// Reads one profile line into the profile; the problem (without the line's name) when it
/// cannot.
class ProfileLines final
{
public:
    // The profile is held by reference and must outlive this object; the folder is copied.
    ProfileLines (StationProfile& into, const juce::File& baseFolder) : profile (into), folder (baseFolder) {}

    Said take (const juce::String& key, const juce::String& value)
    {
        // Slots go first because their names are open-ended and takeSlot checks duplicates itself.
        // Dropping the five characters of "slot." turns "slot.3" into "3".
        if (key.startsWith ("slot."))
            return takeSlot (key.substring (5), value);

        // The insertion is also the test: `second` is false when the key was already there.
        // trusted-key may repeat, so it is kept out of the set.
        if (key != "trusted-key" && ! seen.insert (key).second)
            return said ("'" + key + "' is given twice; keep one of the lines", "profile.line.twice", { { "{key}", key } });

        if (key == "image")          { profile.image = pathOf (value); return {}; }
        if (key == "trusted-key")    { profile.trustedKeys.add (pathOf (value)); return {}; }
        if (key == "log")            { profile.log = pathOf (value); return {}; }
        if (key == "require-signature") return yesOrNo (key, value, profile.requireSignature);
        if (key == "only-slots")     return yesOrNo (key, value, profile.onlySlots);
        if (key == "reinstall")      return yesOrNo (key, value, profile.reinstall);
        if (key == "allow-older")    return yesOrNo (key, value, profile.allowOlder);
        if (key == "settle")         return seconds (value);

        // The key was inserted above before it was known to be a valid one; taking it out leaves
        // only recognised keys in the set.
        seen.erase (key);
        return said ("'" + key + "' is not a key of a station profile; the keys are image, trusted-key, require-signature, log, "
                     "slot.NAME, only-slots, reinstall, allow-older and settle", "profile.line.unknownKey", { { "{key}", key } });
    }

    // Asks for the key, not for the file: whether the image exists is not checked here.
    bool hasImage() const   { return seen.count ("image") != 0; }

private:
    juce::File pathOf (const juce::String& value) const
    {
        // Relative paths start at the profile's folder, so they do not depend on the directory the
        // program was started in.
        return juce::File::isAbsolutePath (value) ? juce::File (value) : folder.getChildFile (value);
    }

    static Said yesOrNo (const juce::String& key, const juce::String& value, bool& into)
    {
        // The comparison is exact, so "Yes" is refused too, and `into` keeps its default on a
        // refusal.
        if (value != "yes" && value != "no")
            return said ("'" + key + "' takes yes or no, not '" + value + "'", "profile.line.yesOrNo", { { "{key}", key }, { "{value}", value } });

        into = value == "yes";
        return {};
    }

    Said seconds (const juce::String& value)
    {
        // The length limit comes before the conversion, so the number cannot overflow. "601" has
        // three digits but fails the range check below, "0600" fails on its length, and "-1" and
        // "5s" fail on their characters.
        const bool digits = value.length() <= 3 && value.containsOnly ("0123456789");

        if (! digits || value.getIntValue() > StationProfile::maxSettleSeconds)
            return said ("'settle' takes whole seconds from 0 to " + juce::String (StationProfile::maxSettleSeconds) + ", not '" + value + "'",
                         "profile.line.settle", { { "{max}", juce::String (StationProfile::maxSettleSeconds) }, { "{value}", value } });

        profile.settleSeconds = value.getIntValue();
        return {};
    }

    Said takeSlot (const juce::String& name, const juce::String& port)
    {
        if (name.isEmpty() || name.containsAnyOf (" \t="))
            return said ("a slot needs a name without spaces after 'slot.', as in 'slot.3 = 1-2.1'", "profile.line.slotName");

        if (port.containsAnyOf (" \t"))
            return said ("the port of slot '" + name + "' holds a space; give a USB port as 'list' shows it, such as 1-2.1",
                         "profile.line.slotPort", { { "{name}", name } });

        // Names and ports must both be unique, so slotNameOf has at most one match. With slot.3 =
        // 1-2.1 held, slot.3 = 1-2.2 is refused for its name and slot.4 = 1-2.1 for its port.
        for (auto& slot : profile.slots)
        {
            if (slot.name == name)
                return said ("slot '" + name + "' is given twice; give each slot one port", "profile.line.slotTwice", { { "{name}", name } });

            if (slot.port == port)
                return said ("port " + port + " is given to slots '" + slot.name + "' and '" + name + "'; give each port one slot",
                             "profile.line.portTwice", { { "{port}", port }, { "{other}", slot.name }, { "{name}", name } });
        }

        // Checked before the slot is added: the 256th still fits and the 257th is refused.
        if ((int) profile.slots.size() >= StationProfile::maxSlots)
            return said ("more than " + juce::String (StationProfile::maxSlots) + " slots are named; a station has fewer ports",
                         "profile.line.tooManySlots", { { "{max}", juce::String (StationProfile::maxSlots) } });

        profile.slots.push_back ({ name, port });
        return {};
    }

    StationProfile& profile;
    const juce::File folder;
    std::set<juce::String> seen;
};

// Shared by both size checks of load, so a file too large from the start and one that grew
// meanwhile get the same sentence.
Loaded tooLarge (const juce::String& name)
{
    const auto kib = juce::String (StationProfile::maxFileBytes / 1024);
    return refusal (said ("the station profile " + name + " is larger than " + kib
                          + " KiB; a profile is a few lines of text: check that the path names the profile.",
                          "profile.tooLarge", { { "{file}", name }, { "{max}", kib } }));
}

bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    // toStdString gives UTF-8, which u8path expects on every platform. The query follows links,
    // and with an error code passed in a failed query gives false instead of throwing.
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}

} // namespace

Loaded StationProfile::load (const juce::File& file)
{
    const auto name = "'" + file.getFullPathName() + "'";
    const std::initializer_list<std::pair<const char*, juce::String>> named { { "{file}", name } };

    // Asked first, so that a wrong path is told apart from a folder or device, which the next
    // check refuses.
    if (! file.exists())
        return refusal (said ("the station profile " + name + " does not exist; check its path.", "profile.missing", named));

    // Never open a pipe, a device or a folder: the read could wait for ever or never end.
    if (! isRegularFile (file))
        return refusal (said ("the station profile " + name + " is not a regular file; give the path of the profile's text file.",
                              "profile.notRegular", named));

    if (file.getSize() > maxFileBytes)
        return tooLarge (name);

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return refusal (said ("the station profile " + name + " cannot be read; check its permissions.", "profile.unreadable", named));

    // Bounded by the read, not by the size seen before it: the file may grow in between.
    juce::MemoryBlock bytes;
    // One byte more than allowed is asked for: a file of exactly 65536 bytes passes, while a
    // longer one yields 65537 and is refused below.
    input.readIntoMemoryBlock (bytes, maxFileBytes + 1);

    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return tooLarge (name);

    return parse (bytes, file.getParentDirectory(), name);
}

Loaded StationProfile::parse (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& name)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A byte order mark is skipped, or it would become part of the first key and "image" would not
    // be recognised. The size is tested first so that memcmp stays inside the data.
    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }

    // An empty profile has no bytes to look at (and no data pointer): it names no image, below.
    if ((size > 0 && std::memchr (data, 0, size) != nullptr) || firstInvalidUtf8 (data, size) >= 0)
        return refusal (said ("the station profile " + name + " is not UTF-8 text; save it as UTF-8.", "profile.notUtf8", { { "{file}", name } }));

    // NUL bytes were refused above although they are valid UTF-8: one of them would end the string
    // here and silently drop the lines after it.
    const auto text = juce::String::fromUTF8 (data, (int) size);
    StationProfile profile;
    ProfileLines lines (profile, folder);
    int number = 0;

    for (auto& rawLine : juce::StringArray::fromLines (text))
    {
        // Counted before anything is skipped, so blank and comment lines keep the numbers an
        // editor shows.
        ++number;
        const auto line = rawLine.trim();
        const auto where = "line " + juce::String (number) + " of the station profile " + name;
        // Adds the line and file placeholders to a copy of the problem; the English sentence must
        // already name the place.
        const auto atLine = [&] (const Said& problem)
        {
            auto placed = problem;
            placed.values.set ("{line}", juce::String (number));
            placed.values.set ("{file}", name);
            return refusal (placed);
        };

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (! line.containsChar ('='))
            return atLine (said (where + " is not 'key = value'; write one key and its value a line, or begin a comment with #.",
                                 "profile.line.notKeyValue"));

        // Only the first '=' divides the line: "log = a=b.csv" gives the key "log" and the value
        // "a=b.csv".
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();

        if (key.isEmpty() || value.isEmpty())
            return atLine (said (where + " needs a key and a value on both sides of '='.", "profile.line.empty"));

        if (hasControlCharacter (key) || hasControlCharacter (value))
            return atLine (said (where + " holds a control character; write its key and value as plain text.", "profile.line.control"));

        if (auto problem = lines.take (key, value); ! problem.isEmpty())
        {
            // take words its problems without a place or a full stop; both are added here, to the
            // English only.
            problem.english = where + ": " + problem.english + ".";
            return atLine (problem);
        }
    }

    // Can only be known after the last line, as the keys may come in any order.
    if (! lines.hasImage())
        return refusal (said ("the station profile " + name + " names no image; add a line 'image = FILE.bin'.", "profile.noImage",
                              { { "{file}", name } }));

    return { std::move (profile), {}, {}, {} };
}

juce::String StationProfile::Loaded::translatedProblem() const
{
    // juce::translate hands back the key itself when no mapping holds it; the keys have no
    // placeholders, so the bare key is then the result.
    auto text = juce::translate (problemKey);

    for (auto& name : problemValues.getAllKeys())
        text = text.replace (name, problemValues[name]);

    return text;
}

juce::String StationProfile::slotNameOf (const juce::String& port) const
{
    // An empty port has no name, even if a slot was filled in by hand without one.
    if (port.isNotEmpty())
        for (auto& slot : slots)
            if (slot.port == port)
                return slot.name;

    return {};
}

bool StationProfile::allows (const juce::String& port) const
{
    // Relies on takeSlot refusing empty names. With only-slots set and no slot named, no port is
    // allowed.
    return ! onlySlots || slotNameOf (port).isNotEmpty();
}
