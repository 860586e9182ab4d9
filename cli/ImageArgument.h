#pragma once

#include "station/ExitCode.h"
#include "cli/Subcommand.h"
#include "kit/util/RegularFile.h"

#include <juce_core/juce_core.h>

#include <memory>

class FirmwareImage;

/// The file an IMAGE argument names: a path as the user typed it, relative to the working folder.
juce::File imageFileOf (const juce::String& argument);

/// Why the file at `argument` could not be opened as a firmware image, as one error sentence
/// that says what to do; `problem` is what opening it found.
juce::String whyNotAnImage (const juce::String& argument, RegularFile::Reason problem);

/// Why a valid image's payload cannot be sent (it is not complete), as one error sentence that
/// says what to do; empty for a complete image.
juce::String whyIncomplete (const juce::String& argument, const FirmwareImage& image);

class Console;
struct ImageTrust;

/// Opens the image at `argument`, its signature checked against `trust`. ExitCode::success;
/// invalidImage when it is not a firmware image or its payload is not all in the file;
/// signatureRefused when the signature policy refuses it (or it changed while it was read);
/// after telling the console why.
ExitCode openImageArgument (const juce::String& argument, FirmwareImage& image, const Console& console,
                            std::shared_ptr<const ImageTrust> trust);

/// As above, for the command's IMAGE argument and the trust its --trusted-key and
/// --require-signature ask for (ImageSignatureOutput::trustOf).
ExitCode openImageArgument (const Invocation& invocation, FirmwareImage& image, const Console& console);

/// "1234:abcd VEK Sample Device": the device the image names, or the default pairs ("9527:c157 or
/// ...") for an image that names none.
juce::String devicesWantedBy (const FirmwareImage& image);
