#include "PrivateRuntimeFolder.h"
#include "ui/NativeAlerts.h"

#include <windows.h>

void testsupport::prepareTestProcess()
{
    // A crash ends the test process with its exit code instead of waiting at a dialog
    // (Wine's debugger) that nobody answers.
    ::SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    // The program's alerts are the system's message boxes here.
    watchNativeAlerts();
}
