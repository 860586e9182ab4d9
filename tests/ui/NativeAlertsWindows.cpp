#include "ui/NativeAlerts.h"

#include <windows.h>

namespace
{
    juce::CriticalSection titlesLock;
    juce::StringArray titles;

    bool isMessageBox (HWND window)
    {
        wchar_t className[16] = {};
        ::GetClassNameW (window, className, 16);
        return juce::String (className) == "#32770";
    }

    LRESULT CALLBACK noteAndAnswer (int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE)
        {
            const auto window = reinterpret_cast<HWND> (wParam);

            if (isMessageBox (window))
            {
                wchar_t title[256] = {};
                ::GetWindowTextW (window, title, 256);

                {
                    const juce::ScopedLock sl (titlesLock);
                    titles.add (juce::String (title));
                }

                ::PostMessageW (window, WM_COMMAND, IDOK, 0);
            }
        }

        return ::CallNextHookEx (nullptr, code, wParam, lParam);
    }
} // namespace

void testsupport::watchNativeAlerts()
{
    ::SetWindowsHookExW (WH_CBT, noteAndAnswer, nullptr, ::GetCurrentThreadId());
}

juce::StringArray testsupport::nativeAlertTitles()
{
    const juce::ScopedLock sl (titlesLock);
    return titles;
}

void testsupport::forgetNativeAlerts()
{
    const juce::ScopedLock sl (titlesLock);
    titles.clear();
}
