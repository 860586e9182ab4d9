#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/// The console program's arguments (without the program's own name) as texts, exactly as the
/// user typed them.
///
/// Linux form (ProgramArgumentsLinux.cpp): argv's bytes, which must be UTF-8; an argument that
/// is not is refused, and `problem` says which one and where (JUCE would read a stray byte 0xCF
/// as U+000F, a character that was never typed). Windows form (ProgramArgumentsWindows.cpp): the
/// wide command line the system keeps, so a path in any script arrives whole; the code-page bytes
/// of argv never take part.
std::optional<juce::StringArray> programArguments (int argc, char* argv[], juce::String& problem);
