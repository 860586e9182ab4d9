/*
 * Supplies the line reading that both platform forms of PasswordPrompt::read share.
 */
#include "cli/PasswordPrompt.h"

#include <iostream>

std::optional<std::string> PasswordPrompt::readLine()
{
    std::string line;

    // Text cut off by the end of input still counts as a line, and a bare line end gives an empty
    // password, not nullopt.
    if (! std::getline (std::cin, line) && line.empty())
        return std::nullopt;

    if (! line.empty() && line.back() == '\r')
        line.pop_back();

    return line;
}
