#include "kit/util/CommandLauncher.h"

#include <windows.h>

namespace juce
{

bool runCommand (const String& commandLine, const String&)
{
    if (commandLine.trim().isEmpty())
        return false;

    // Above 31: started; 0 to 31 name the reason it was not.
    return ::WinExec (commandLine.toRawUTF8(), SW_SHOWNORMAL) > 31;
}

} // namespace juce
