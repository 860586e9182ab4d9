#pragma once

#include <juce_core/juce_core.h>

/** Starts the program that `commandLine` names and returns without waiting for it.

    Linux (CommandLauncherLinux.cpp): no shell is involved: the line is split into arguments
    at spaces, tabs and line feeds, text in double quotes stays one argument (its quotes
    removed), and nothing else in the line has a meaning (";", "|", "$(...)" and the like reach
    the program unchanged). The program is searched in PATH unless its name holds a "/". Its
    standard output and error are discarded.

    Windows (CommandLauncherWindows.cpp): the line goes to WinExec as it stands (UTF-8 bytes),
    the window shown normally; Windows splits it and searches the program.

    `unused` is ignored. Returns true when the program was started; false for an empty line or
    a program that cannot be found or executed. Any thread.
*/
bool runCommand (const juce::String& commandLine, const juce::String& unused = {});
