#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Makes firmware image files ("VEK DFU", format 0 or 2) that FirmwareImage reads back as
/// given: header, notes area with a section per language, payload and, for format 2, the
/// post-update block.
///
/// `build` is the checked way: it refuses, with a sentence naming the field, whatever the
/// reader would cut or misread, a device could never match, or an update would not send.
/// `layOut` writes any values as they are, for images that must break a rule (tests).
///
/// Stateless; any thread.
class FirmwareImageWriter final
{
public:
    /// The notes area's languages in the order their sections are written: each key is a
    /// catalogue's "langKey", the marker FirmwareImage looks for ("[en]...[/en]").
    static constexpr int languageCount = 3;
    static constexpr std::array<const char*, languageCount> languageKeys { "en", "zh-CN", "zh-TW" };

    /// A device's USB string descriptor holds at most this many characters (253 bytes of
    /// UTF-16), so a longer manufacturer or product text could never match a device.
    static constexpr int maxDeviceTextLength = 126;
    static constexpr int deviceTextFieldSize = 256;
    static constexpr int versionFieldSize = 20;

    /// The longest post-update delay the write thread honours; a longer one would be cut.
    static constexpr int maxPostUpdateDelaySeconds = 600;

    /// Every offset and size in the header is a signed 32-bit number: no image is longer.
    static constexpr juce::int64 maxFileBytes = 0x7fffffff;

    /// The byte a payload is padded with (as erased flash reads).
    static constexpr std::uint8_t paddingByte = 0xFF;

    enum class Field
    {
        formatVersion, vendorId, productId, manufacturer, product, version, postUpdateDelay,
        notesEn, notesZhCN, notesZhTW,  ///< one language's notes, in the order of languageKeys
        notesArea,                      ///< the notes of all languages together
        payload
    };

    enum class Cause
    {
        unknownFormat,       ///< a format other than 0 and 2
        noDeviceId,          ///< a vendor or product id of 0: the image would name no device
        notLatin1,           ///< a header text with a character outside U+0001..U+00FF
        textTooLong,         ///< longer than a device's text or its header field
        versionEmpty,
        versionNotDotted,    ///< not dotted numbers: the checks of a device's version could not compare it
        delayWithoutBlock,   ///< a post-update delay for format 0, which has no post-update block
        delayNegative,
        delayTooLong,
        notesNotUtf8,        ///< an ill-formed UTF-8 sequence, or UTF-16
        notesZeroByte,       ///< a zero byte would end the notes there
        notesHoldMarker,     ///< a language marker inside the notes would cut a section short
        notesTooLarge,       ///< more than FirmwareImage::maxNotesBytes: the reader would cut them
        payloadEmpty,
        payloadNoWholeBlock, ///< shorter than one block: an update would send nothing
        payloadPartialBlock, ///< not a whole number of blocks and padding not asked
        payloadTooLarge      ///< the file would outgrow its 32-bit offsets
    };

    struct Refusal
    {
        Field field;
        Cause cause;
        juce::String sentence;  ///< names the field, what is wrong and what to do
    };

    /// What `build` checks and writes.
    struct Fields
    {
        int formatVersion = 2;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        juce::String manufacturer;    ///< the device's USB manufacturer text; empty matches any
        juce::String product;         ///< the device's USB product text; empty matches any
        juce::String version;         ///< the version the device reports after the update
        std::optional<int> postUpdateDelaySeconds; ///< format 2 only; none: no wait
        /// UTF-8 notes per language (languageKeys order); a leading byte-order mark is dropped.
        /// A language without notes of its own gets another's: the other Chinese first, then
        /// English (English: Simplified, then Traditional Chinese). None at all: no notes area.
        std::array<juce::MemoryBlock, languageCount> notes;
        juce::MemoryBlock payload;    ///< the firmware as it goes to the device
        bool pad = false;             ///< fill the last block up with paddingByte
    };

    struct Built
    {
        std::vector<std::uint8_t> bytes;   ///< the whole file; empty when refused
        std::optional<Refusal> refusal;
    };

    /// Checks the fields (the first refusal in the order of Field) and lays out the file.
    static Built build (const Fields& fields);

    /// The first refusal of the fields, if any.
    static std::optional<Refusal> check (const Fields& fields);

    /// The same with a payload of `payloadBytes` bytes in place of `fields.payload`.
    static std::optional<Refusal> check (const Fields& fields, juce::int64 payloadBytes);

    /// An image whose payload is not held in memory but copied in by the caller (a firmware
    /// larger than is comfortable to hold): the file's bytes before the payload (header and
    /// notes) and after it (padding and the post-update block). `fields.payload` is not used.
    struct Frame
    {
        std::vector<std::uint8_t> head;    ///< empty when refused
        std::vector<std::uint8_t> tail;
        std::optional<Refusal> refusal;
    };

    /// Checks the fields with a payload of `payloadBytes` bytes and lays out the rest of the file.
    static Frame frame (const Fields& fields, juce::int64 payloadBytes);

    /// The refusal of a payload of `bytes` bytes in a file with `otherBytes` besides it, if any;
    /// for a caller that wants to refuse a file before reading it.
    static std::optional<Refusal> checkPayloadSize (juce::int64 bytes, juce::int64 otherBytes, bool pad);

    /// The paddingByte bytes `build` adds to a payload of `payloadBytes` bytes.
    static juce::int64 paddingFor (juce::int64 payloadBytes, bool pad) noexcept;

    /// The notes area `build` writes for these per-language notes (checked or not): each
    /// language's section "[key]" text "[/key]", one line each; empty when none has notes.
    static std::string notesArea (const std::array<std::string, languageCount>& notes);

    /// The values of an image as they go into the file, nothing checked.
    struct Layout
    {
        int formatByte = 2;                  ///< byte 7 as given; 2 gives the extended header and the post-update block
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::string product;                 ///< 8-bit bytes, cut at their 256-byte field
        std::string manufacturer;            ///< 8-bit bytes, cut at their 256-byte field
        std::string version;                 ///< 8-bit bytes, cut at their 20-byte field
        std::string notes;                   ///< the whole notes area
        const std::uint8_t* payload = nullptr;
        std::size_t payloadBytes = 0;
        std::size_t paddingBytes = 0;        ///< paddingByte bytes after the payload, counted in its size
        std::int32_t postUpdateDelaySeconds = 0;
        std::int32_t postUpdateBlockSizeField = 256; ///< the reader takes the block only when 256
    };

    /// The file: header (572 bytes, 956 for format 2), notes, payload and, for format 2, the
    /// 256-byte post-update block, each offset and size field pointing at its part.
    static std::vector<std::uint8_t> layOut (const Layout& layout);

    /// The file without its payload: what goes before it and after it (`layout.payload` unused,
    /// `layout.payloadBytes` counted).
    static Frame layOutFrame (const Layout& layout);
};
