#include "PrivateRuntimeFolder.h"

#include <X11/Xlib.h>

void testsupport::prepareTestProcess()
{
    // A bare X server (no window manager) lacks atoms that window code asks for. The app
    // gets JUCE's forgiving error handler; a test process must install one itself, or
    // Xlib's default ends the process at the first such error.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
