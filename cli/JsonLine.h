#pragma once

#include <juce_core/juce_core.h>

#include <string>

/// One record of the console program's NDJSON output: a flat JSON object whose first key is
/// "event" and whose other keys keep the order they were added in. Texts are written as UTF-8
/// with every control character escaped and every piece that names no character (a broken
/// sequence, an encoded surrogate, a value past U+10FFFF) as U+FFFD, so a record is always
/// exactly one line of valid UTF-8, whatever the device or the image file holds. (juce::JSON is not used for writing: it writes the bell
/// character as "\a", which is not JSON.)
class JsonLine final
{
public:
    explicit JsonLine (const juce::String& event);

    JsonLine& text (const char* key, const juce::String& value);
    JsonLine& integer (const char* key, juce::int64 value);
    /// The key with the value null: a figure that is not known yet.
    JsonLine& unknown (const char* key);

    /// The object, without a line end.
    std::string toString() const    { return fields + "}"; }

private:
    void addKey (const char* key);

    std::string fields; ///< the opening brace and the fields so far
};
