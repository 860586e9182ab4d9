#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/// What the three minisign file kinds share: lines of text, comments with a fixed prefix and
/// fields in standard base64 with padding. Files are handled as bytes (std::string), since a
/// signed comment is signed byte for byte.
class MinisignText final
{
public:
    static constexpr const char* untrustedPrefix = "untrusted comment: ";
    static constexpr const char* trustedPrefix = "trusted comment: ";

    /// The lines of a file: split at "\n", a "\r" before it dropped; the empty lines at the end
    /// (after the last line end) left out.
    static std::vector<std::string> linesOf (const std::string& text);

    /// The bytes of one base64 field, which must decode to exactly `expectedSize` bytes: standard
    /// alphabet, with padding, nothing else on the line. Nothing, with the reason in `problem`,
    /// when it does not.
    static std::optional<std::string> decodeField (const std::string& line, size_t expectedSize, juce::String& problem);

    /// The bytes in standard base64 with padding.
    static std::string encode (const void* data, size_t size);

    MinisignText() = delete;
};
