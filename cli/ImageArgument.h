#pragma once

#include <juce_core/juce_core.h>

/// The file an IMAGE argument names: a path as the user typed it, relative to the working folder.
juce::File imageFileOf (const juce::String& argument);

/// Why the file at `argument` (leading to `file`) could not be opened as a firmware image, as
/// one error sentence that says what to do.
juce::String whyNotAnImage (const juce::String& argument, const juce::File& file);
