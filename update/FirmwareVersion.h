#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/// Firmware version texts as images and devices give them ("2.1.0").
namespace FirmwareVersion
{
    /// The numbers of a dotted version of one to eight decimal parts ("2", "2.1.10"); nothing
    /// for any other text ("2.1-beta", "v2", "", "1..2").
    std::optional<std::vector<int>> parseDotted (const juce::String& text);

    /// True when both are dotted versions and `candidate` comes before `current` (missing
    /// parts count as 0: "2.1" == "2.1.0"). Texts that are not dotted versions are never older.
    bool isOlder (const juce::String& candidate, const juce::String& current);

    /// True when a device that reports `reported` runs the firmware `expected` names: the
    /// same text apart from surrounding white space, and not empty. The check after an
    /// update and the "already up to date" test use this one rule.
    bool isSame (const juce::String& expected, const juce::String& reported);
}
