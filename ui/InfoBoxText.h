#pragma once

#include <juce_core/juce_core.h>

/// The most characters of an image description the description box shows.
constexpr int infoBoxMaxCharacters = 64 * 1024;

/// The longest run of characters without a space or line break the box lays out as it is.
constexpr int infoBoxMaxWordLength = 64;

/// What the description box shows for `description`: the text itself when it is short,
/// otherwise its first infoBoxMaxCharacters characters, a line "..." and the translated note
/// "info.shortened". Every run of more than infoBoxMaxWordLength characters without a space
/// or line break gets a line break after each infoBoxMaxWordLength characters. The box lays
/// out a long unbroken word in time that grows with the square of its length; this keeps
/// any description, notes of megabytes in one word included, quick to show.
juce::String infoBoxText (const juce::String& description);
