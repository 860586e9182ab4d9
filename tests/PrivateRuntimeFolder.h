#pragma once

#include "FreshFolder.h"

#include <juce_core/juce_core.h>

namespace testsupport
{

/// Points the folder of device locks and the single-instance lock at a fresh folder of this
/// test process for its whole run, and removes it at the end: test processes that run side by
/// side never see each other's, and the console programs a test starts share the test's.
/// Linux (PrivateRuntimeFolderLinux.cpp): XDG_RUNTIME_DIR and DEVICE_UPDATER_LOCK_FOLDER (the
/// lock files of simulated devices), mode 0700. Windows (PrivateRuntimeFolderWindows.cpp):
/// LOCALAPPDATA; the locks of simulated devices are machine-wide objects there.
class PrivateRuntimeFolder final
{
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder()    { folder.deleteRecursively(); }

private:
    juce::File folder { makeFreshFolder ("device-updater-tests-runtime") };
};

/// What a test process needs before JUCE's GUI starts, on its main thread: Linux
/// (TestProcessLinux.cpp) a forgiving X error handler; Windows (TestProcessWindows.cpp) no
/// error dialog for a crash, and message boxes answered as they appear (ui/NativeAlerts.h).
void prepareTestProcess();

} // namespace testsupport
