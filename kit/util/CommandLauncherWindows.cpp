#include "kit/util/CommandLauncher.h"

#include <windows.h>

bool runCommand (const juce::String& commandLine, const juce::String&)
{
    if (commandLine.trim().isEmpty())
        return false;

    // Above 31: started; 0 to 31 name the reason it was not.
    return ::WinExec (commandLine.toRawUTF8(), SW_SHOWNORMAL) > 31;
}
