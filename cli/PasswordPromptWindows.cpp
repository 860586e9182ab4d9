/*
 * Reads a password from the console as UTF-16 with echo off, then restores the mode, strips the
 * line end and converts the text to UTF-8. Redirected input goes to readLine instead.
 */
#include "cli/PasswordPrompt.h"

#include "trust/Sodium.h"

#include <iostream>
#include <windows.h>

bool PasswordPrompt::inputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> PasswordPrompt::read (const juce::String& prompt)
{
    const auto input = GetStdHandle (STD_INPUT_HANDLE);
    DWORD original = 0;

    // GetConsoleMode fails for a pipe or a file, so this call both tests for a console and saves
    // the mode to restore.
    if (GetConsoleMode (input, &original) == 0)
        return readLine();

    SetConsoleMode (input, (original & ~static_cast<DWORD> (ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    std::cerr << prompt.toRawUTF8() << std::flush;

    // The console's own line editing, read as UTF-16 so that any character of the password counts.
    std::wstring typed;
    wchar_t buffer[256];
    bool ended = false;

    for (;;)
    {
        DWORD count = 0;

        if (! ReadConsoleW (input, buffer, 256, &count, nullptr) || count == 0)
            break;

        // A line longer than the buffer arrives in pieces: 300 characters with "\r\n" are 302
        // units, read as 256 and then 46. The buffer is wiped after each piece.
        typed.append (buffer, count);
        Sodium::wipe (buffer, sizeof (buffer));

        if (! typed.empty() && typed.back() == L'\n')
        {
            ended = true;
            break;
        }
    }

    SetConsoleMode (input, original);
    std::cerr << '\n' << std::flush;

    while (! typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r'))
        typed.pop_back();

    std::optional<std::string> password;

    // A bare Enter sets ended and gives an empty password; input that stops with nothing typed
    // leaves nullopt.
    if (ended || ! typed.empty())
        password = juce::String (typed.c_str()).toStdString();

    Sodium::wipe (typed.data(), typed.size() * sizeof (wchar_t));
    return password;
}
