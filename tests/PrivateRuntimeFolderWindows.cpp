#include "PrivateRuntimeFolder.h"

#include <windows.h>

testsupport::PrivateRuntimeFolder::PrivateRuntimeFolder()
{
    folder.createDirectory();
    ::SetEnvironmentVariableW (L"LOCALAPPDATA", folder.getFullPathName().toWideCharPointer());
}
