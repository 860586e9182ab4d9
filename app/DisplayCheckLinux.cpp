/*
 * Tries a real connection to the X server through a libX11 loaded by hand, and reports the first
 * step that fails as a catalogue key.
 */
#include "app/DisplayCheck.h"

#include <cstdlib>
#include <dlfcn.h>

juce::String DisplayCheck::problem()
{
    const char* const name = std::getenv ("DISPLAY");

    // An empty DISPLAY counts as unset, and the library is not loaded for it.
    if (name == nullptr || *name == 0)
        return "display.notSet";

    void* const x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return "display.noLibrary";

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    // Both functions are looked up before either is called, so a display is opened only when it
    // can be closed again.
    const auto open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));

    juce::String result;

    if (open == nullptr || close == nullptr)
        result = "display.noLibrary";
    else if (void* const display = open (name); display == nullptr)
        result = "display.cannotOpen";
    else
        close (display);

    // JUCE loads the same library again when it starts: it stays loaded for the program's life.
    ::dlclose (x11);
    return result;
}
