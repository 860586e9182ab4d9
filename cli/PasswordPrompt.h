#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/// The password of a secret key, as minisign asks for it: typed at the terminal without being
/// shown, after a prompt on standard error; or, when standard input is not a terminal (a build
/// script, a pipe), the first line of standard input, without prompt. One form per platform
/// (PasswordPromptLinux.cpp, PasswordPromptWindows.cpp); the caller wipes the password
/// (Sodium::wipe) once it is used.
class PasswordPrompt final
{
public:
    /// True when standard input is an interactive terminal (a console on Windows).
    static bool inputIsTerminal();

    /// The password without its line end; nothing when the input ended before a line.
    static std::optional<std::string> read (const juce::String& prompt);

    PasswordPrompt() = delete;

private:
    /// One line of standard input, without "\n" or "\r\n" (PasswordPrompt.cpp).
    static std::optional<std::string> readLine();
};
