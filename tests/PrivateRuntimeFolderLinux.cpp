/*
 * Closes the fresh folder to other users, then overwrites both variables in the environment that
 * child processes inherit.
 */
#include "PrivateRuntimeFolder.h"

#include <cstdlib>
#include <sys/stat.h>

testsupport::PrivateRuntimeFolder::PrivateRuntimeFolder()
{
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    ::setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("DEVICE_UPDATER_LOCK_FOLDER", folder.getFullPathName().toRawUTF8(), 1);
}
