/*
 * Reads a password with the terminal's echo switched off and puts the saved settings back
 * afterwards.
 */
#include "cli/PasswordPrompt.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

bool PasswordPrompt::inputIsTerminal()
{
    return ::isatty (STDIN_FILENO) == 1;
}

std::optional<std::string> PasswordPrompt::read (const juce::String& prompt)
{
    if (! inputIsTerminal())
        return readLine();

    termios original {};
    const bool haveSettings = ::tcgetattr (STDIN_FILENO, &original) == 0;

    if (haveSettings)
    {
        // Works on a copy so that original stays intact for the restore. TCSAFLUSH also discards
        // keys typed before the echo went off.
        auto hidden = original;
        hidden.c_lflag &= ~static_cast<tcflag_t> (ECHO);
        // With ECHO off, the newline alone is still echoed, so later output starts on a fresh
        // line.
        hidden.c_lflag |= ECHONL;
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &hidden);
    }

    std::cerr << prompt.toRawUTF8() << std::flush;
    auto password = readLine();

    if (haveSettings)
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &original);
    else
        std::cerr << '\n' << std::flush;

    return password;
}
