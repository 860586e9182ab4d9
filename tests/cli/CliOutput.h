#pragma once

// Reading what the console program wrote: lines, NDJSON records, error sentences; and the
// environment that gives it simulated devices.

#include "BuildPaths.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport
{

inline std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;

    for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', start))
    {
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }

    EXPECT_EQ (start, text.size()) << "output does not end with a line end";
    return lines;
}

/// Every line of NDJSON output as an object; fails the test for a line that is not one.
inline std::vector<juce::var> recordsOf (const std::string& out)
{
    std::vector<juce::var> records;

    for (auto& line : linesOf (out))
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), parsed);
        EXPECT_TRUE (result.wasOk() && parsed.isObject()) << "not a JSON object: " << line;
        records.push_back (parsed);
    }

    return records;
}

inline juce::StringArray keysOf (const juce::var& record)
{
    juce::StringArray keys;

    if (auto* object = record.getDynamicObject())
        for (auto& property : object->getProperties())
            keys.add (property.name.toString());

    return keys;
}

/// An error is one line on stderr: the program's name, a sentence, a full stop.
inline void expectOneSentence (const std::string& err)
{
    const auto lines = linesOf (err);
    ASSERT_EQ (lines.size(), 1u) << err;
    EXPECT_EQ (lines[0].rfind ("device-updater-cli: ", 0), 0u) << err;
    EXPECT_EQ (lines[0].back(), '.') << err;
}

/// The simulated hidapi preloaded into the program, its devices from `config` (the device
/// file format of tools/hidsim/README.md).
inline std::map<std::string, std::string> preloadedDevices (const juce::File& config)
{
    return { { "LD_PRELOAD", buildpaths::hidsimPreload }, { "HIDSIM_CONFIG", config.getFullPathName().toStdString() } };
}

} // namespace testsupport
