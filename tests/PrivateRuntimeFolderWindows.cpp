/*
 * Changes the Win32 process environment, which child processes inherit by default.
 */
#include "PrivateRuntimeFolder.h"

#include <windows.h>

testsupport::PrivateRuntimeFolder::PrivateRuntimeFolder()
{
    ::SetEnvironmentVariableW (L"LOCALAPPDATA", folder.getFullPathName().toWideCharPointer());
}
