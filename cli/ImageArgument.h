#pragma once

#include <juce_core/juce_core.h>

class FirmwareImage;

/// The file an IMAGE argument names: a path as the user typed it, relative to the working folder.
juce::File imageFileOf (const juce::String& argument);

/// Why the file at `argument` (leading to `file`) could not be opened as a firmware image, as
/// one error sentence that says what to do.
juce::String whyNotAnImage (const juce::String& argument, const juce::File& file);

/// Why a valid image's payload cannot be sent (it is not complete), as one error sentence that
/// says what to do; empty for a complete image.
juce::String whyIncomplete (const juce::String& argument, const FirmwareImage& image);
