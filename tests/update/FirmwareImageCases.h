#pragma once

// The image cases that the firmware image's tests (tests/update) and the description's tests
// (tests/ui) both go through: the engine's parts and the text made of them, one table each.

#include "update/FirmwareImage.h"
#include "update/ImageFiles.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testsupport
{

using ImageBytesList = std::vector<std::uint8_t>;

inline void put32 (ImageBytesList& b, size_t at, std::uint32_t v)
{
    hidsim::SampleImage::put32 (b, at, v);
}

/// A temporary folder for the cases' files, and the English catalogue ("Product: ",
/// "Version: ") their descriptions are written in.
class EnglishImageTest : public ::testing::Test
{
protected:
    TempFolder folder;
    ScopedCatalogue english { "en", "Product: ", "Version: " };
};

/// Product "Widget X", version 2.5.1, notes "[en]Fixes[/en]" and Chinese ones, 1080 payload bytes.
inline hidsim::SampleImage englishImage (int format)
{
    hidsim::SampleImage s;
    s.formatVersion = format;
    s.product = "Widget X";
    s.version = "2.5.1";
    s.notes = "[en]Fixes[/en][zh-CN]修复[/zh-CN]";
    s.payloadSize = 1080;
    return s;
}

/// An image file to open, or no image, as a header case makes it; what opening it gives; and the
/// description an English catalogue ("Product: ", "Version: ") shows for it.
struct HeaderCase
{
    const char* name;
    std::function<juce::String (TempFolder&)> makePath;
    bool openValidFirst;          // open another valid image before this one
    bool opens;
    bool hasVersion2;
    int delaySeconds;
    juce::String product;         // expected product text when the image opens
    juce::String description;     // expected description (empty when it does not open)
};

inline std::vector<HeaderCase> headerCases()
{
    const juce::String englishDescription = "Product: Widget X\nVersion: 2.5.1\nNot signed\n\nFixes";

    auto withBytes = [] (hidsim::SampleImage s, std::function<void (ImageBytesList&)> change)
    {
        return [s, change] (TempFolder& f)
        {
            auto bytes = s.build();
            change (bytes);
            return f.write ("case.bin", bytes);
        };
    };
    auto unchanged = [] (ImageBytesList&) {};

    auto v2 = englishImage (2);
    v2.postUpdateDelaySeconds = 7;
    auto v2BadBlock = v2;
    v2BadBlock.postUpdateBlockSize = 255;
    auto longProduct = englishImage (0);
    longProduct.product = std::string (256, 'P');
    auto latin1 = englishImage (0);
    latin1.product = "Caf\xe9";
    auto noMarkers = englishImage (0);
    noMarkers.notes = "Plain notes";
    auto closingOnly = englishImage (0);
    closingOnly.notes = "abcdef[/en]tail";

    return {
        { "571 bytes with magic", withBytes (englishImage (0), [] (ImageBytesList& b) { b.resize (571); }),
          false, false, false, 0, {}, {} },
        { "bad magic", withBytes (englishImage (0), [] (ImageBytesList& b) { b[6] = 'X'; }),
          false, false, false, 0, {}, {} },
        { "directory", [] (TempFolder& f) { f.file ("dir").createDirectory(); return f.file ("dir").getFullPathName(); },
          false, false, false, 0, {}, {} },
        { "missing file", [] (TempFolder& f) { return f.file ("none.bin").getFullPathName(); },
          false, false, false, 0, {}, {} },
        { "version 0", withBytes (englishImage (0), unchanged),
          false, true, false, 0, "Widget X", englishDescription },
        { "version 2 with delay", withBytes (v2, unchanged),
          false, true, true, 7, "Widget X", englishDescription },
        { "version 2, block size 255", withBytes (v2BadBlock, unchanged),
          false, true, true, 0, "Widget X", englishDescription },
        { "version 2, extended header cut short", withBytes (englishImage (2), [] (ImageBytesList& b) { b.resize (900); put32 (b, 552, 0); }),
          false, true, true, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\ninfo.incomplete\n\n" },
        { "256-byte product text", withBytes (longProduct, unchanged),
          false, true, false, 0, juce::String::repeatedString ("P", 256),
          "Product: " + juce::String::repeatedString ("P", 256) + "\nVersion: 2.5.1\nNot signed\n\nFixes" },
        { "Latin-1 product text", withBytes (latin1, unchanged),
          false, true, false, 0, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")),
          juce::String (juce::CharPointer_UTF8 ("Product: Caf\xc3\xa9\nVersion: 2.5.1\nNot signed\n\nFixes")) },
        { "notes without markers", withBytes (noMarkers, unchanged),
          false, true, false, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\n\nPlain notes" },
        { "notes with a closing marker only", withBytes (closingOnly, unchanged),
          false, true, false, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\n\ndef" },
        { "reopen after a valid image", withBytes (v2, unchanged),
          true, true, true, 7, "Widget X", englishDescription },
        { "missing file after a valid image", [] (TempFolder& f) { return f.file ("gone.bin").getFullPathName(); },
          true, false, false, 0, {}, {} },
    };
}

/// The valid image a case opens first where it says openValidFirst.
inline hidsim::SampleImage firstImage()
{
    hidsim::SampleImage other;
    other.product = "First";
    other.vendorId = 0x1111;
    other.postUpdateDelaySeconds = 3;
    return other;
}

/// Opens each case's image (after firstImage where it says so) in `folder` and gives it to
/// `check` with what open returned.
inline void forEachHeaderCase (TempFolder& folder, const std::function<void (const HeaderCase&, FirmwareImage&, bool opened)>& check)
{
    for (const auto& c : headerCases())
    {
        SCOPED_TRACE (c.name);
        FirmwareImage image;

        if (c.openValidFirst && ! image.open (folder.write ("first.bin", firstImage().build())))
        {
            ADD_FAILURE() << "the first image did not open";
            continue;
        }

        check (c, image, image.open (c.makePath (folder)));
    }
}

/// A payload that is all in the file or not, with notes "Fixes": its state, and the lines the
/// description shows for it between the version and the notes (English catalogue).
struct PayloadCase
{
    using State = FirmwareImage::PayloadState;

    const char* name;
    std::uint32_t payloadSize;
    std::function<void (ImageBytesList&)> change;
    State state;
    juce::int64 present;
    juce::int64 blocks, notSent;
    juce::String payloadLines;   ///< what the description says between the version and the notes
};

inline std::vector<PayloadCase> payloadCases()
{
    using State = PayloadCase::State;
    const auto cut = [] (std::size_t missing) { return [missing] (ImageBytesList& b) { b.resize (b.size() - missing); }; };
    const auto same = [] (ImageBytesList&) {};

    return {
        { "complete, whole blocks",         1080, same,    State::complete,     1080, 2, 0,   {} },
        { "complete, 100 bytes after",      1180, same,    State::complete,     1180, 2, 100, "100 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "one byte missing",               1080, cut (1), State::pastEnd,      1079, 2, 0,
          "This file is incomplete: it holds 1079 of the 1080 bytes of its firmware. Download it again.\n" },
        { "half a block missing",           1080, cut (270), State::pastEnd,    810,  2, 0,
          "This file is incomplete: it holds 810 of the 1080 bytes of its firmware. Download it again.\n" },
        { "whole blocks missing",           2160, cut (1080), State::pastEnd,   1080, 4, 0,
          "This file is incomplete: it holds 1080 of the 2160 bytes of its firmware. Download it again.\n" },
        { "size field past the end",        1080, [] (ImageBytesList& b) { put32 (b, 564, 100000); }, State::pastEnd, 1080, 185, 100,
          "This file is incomplete: it holds 1080 of the 100000 bytes of its firmware. Download it again.\n"
          "100 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "payload inside the header",      1080, [] (ImageBytesList& b) { put32 (b, 568, 0); }, State::insideHeader, 0, 2, 0,
          "This file is damaged: its firmware would start inside its header. Select another file.\n" },
        { "negative size",                  1080, [] (ImageBytesList& b) { put32 (b, 564, 0xFFFFFF00u); }, State::negativeSize, 0, 0, 0,
          "This file is damaged: the size of its firmware is not valid. Select another file.\n" },
        // Less than one block: an update would send nothing, so the image is not complete.
        { "empty payload",                  0,    same,    State::noWholeBlock, 0,    0, 0,
          "This file cannot be used: its firmware is only 0 bytes, less than one whole block of 540 bytes, "
          "so nothing could be written to the device. Select another file.\n" },
        { "one byte short of a block",      539,  same,    State::noWholeBlock, 539,  0, 539,
          "This file cannot be used: its firmware is only 539 bytes, less than one whole block of 540 bytes, "
          "so nothing could be written to the device. Select another file.\n" },
        { "exactly one block",              540,  same,    State::complete,     540,  1, 0,   {} },
        { "one block and a byte",           541,  same,    State::complete,     541,  1, 1,   "1 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "short payload cut short",        300,  cut (200), State::pastEnd,    100,  0, 300,
          "This file is incomplete: it holds 100 of the 300 bytes of its firmware. Download it again.\n"
          "300 bytes after the last whole block of 540 bytes are not sent.\n" },
    };
}

/// The case's image, product "Widget X", version 2.5.1, notes "Fixes", as its bytes.
inline hidsim::SampleImage payloadCaseImage (const PayloadCase& c)
{
    hidsim::SampleImage s;
    s.formatVersion = 0;
    s.product = "Widget X";
    s.version = "2.5.1";
    s.notes = "Fixes";
    s.payloadSize = c.payloadSize;
    return s;
}

/// The notes field's size and offset, as a hostile file may give them: whether the notes
/// ("[en]Fixes[/en]", 1080 payload bytes) are still shown.
struct HostileNotesCase { const char* name; std::uint32_t size; std::uint32_t offset; bool notesShown; };

inline std::vector<HostileNotesCase> hostileNotesCases()
{
    return {
        { "huge size", 0x7FFFFFFF, 572, true },
        { "size past the end", 4000, 572, true },
        { "negative size", 0x80000000, 572, false },
        { "negative offset", 9, 0xFFFFFFF0, false },
        { "offset beyond the file", 9, 0x7FFFFF00, false },
    };
}

inline ImageBytesList hostileNotesImage (const HostileNotesCase& c, hidsim::SampleImage& s)
{
    s = englishImage (0);
    s.notes = "[en]Fixes[/en]";
    auto bytes = s.build();
    put32 (bytes, 552, c.size);
    put32 (bytes, 556, c.offset);
    return bytes;
}

} // namespace testsupport
