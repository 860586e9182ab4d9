#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/// Texts a device gives (manufacturer, product, serial) are untrusted: hidapi hands them over as
/// wchar_t strings copied from the device's descriptors, which may hold anything a unit chooses to
/// send. Every such text becomes a juce::String through textFromDevice, so that the program only
/// ever holds text that encodes as valid UTF-8.

/// The device's text as a juce::String; empty for a null pointer. Every unit that names no
/// character - a lone surrogate, a value past U+10FFFF, a 0 inside a counted text - becomes
/// U+FFFD. wchar_t is UTF-32 on Linux and UTF-16 on Windows, where a valid surrogate pair gives
/// the one character it stands for.
juce::String textFromDevice (const wchar_t* text);

/// As above for the `length` units at `text` (a 0 among them is U+FFFD, not an end).
juce::String textFromDevice (const wchar_t* text, std::size_t length);

/// A path the HID layer gives (UTF-8 bytes) as a juce::String: valid UTF-8 is kept byte for
/// byte, so the path opens the same device again; each ill-formed piece becomes U+FFFD (see
/// codePointsOfUtf8). Empty for a null pointer.
juce::String pathFromDevice (const char* utf8);

/// The code points of UTF-8 bytes up to their terminating 0, where every ill-formed piece (a
/// stray continuation byte, a sequence cut short, an overlong form, an encoded surrogate, a value
/// past U+10FFFF) gives one U+FFFD, so that the result always names real characters.
std::u32string codePointsOfUtf8 (const char* bytes);

/// `untrusted` (a device's text, a path) with every control character (C0, DEL, C1) and every
/// ill-formed UTF-8 sequence replaced by U+FFFD, so it can neither steer a terminal nor begin
/// a line of its own in a log.
juce::String printableText (const juce::String& untrusted);
