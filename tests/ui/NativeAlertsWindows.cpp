#include "ui/NativeAlerts.h"

#include <windows.h>

namespace
{
    juce::CriticalSection titlesLock;
    juce::StringArray titles, messages;

    juce::String windowText (HWND window)
    {
        wchar_t text[1024] = {};
        ::GetWindowTextW (window, text, 1024);
        return juce::String (text);
    }

    /// A message box's message: the text of its static control that has one (the other one
    /// shows the icon).
    juce::String messageOf (HWND messageBox)
    {
        juce::String message;

        ::EnumChildWindows (messageBox, [] (HWND child, LPARAM found) -> BOOL
        {
            wchar_t className[16] = {};
            ::GetClassNameW (child, className, 16);

            if (juce::String (className).equalsIgnoreCase ("Static"))
                if (const auto text = windowText (child); text.isNotEmpty())
                    *reinterpret_cast<juce::String*> (found) = text;

            return TRUE;
        }, reinterpret_cast<LPARAM> (&message));

        return message;
    }

    bool isMessageBox (HWND window)
    {
        wchar_t className[16] = {};
        ::GetClassNameW (window, className, 16);
        return juce::String (className) == "#32770";
    }

    /// Runs after every window procedure of the thread: a message box that has just set
    /// itself up (its texts are in place) is noted and answered.
    LRESULT CALLBACK noteAndAnswer (int code, WPARAM wParam, LPARAM lParam)
    {
        const auto& call = *reinterpret_cast<const CWPRETSTRUCT*> (lParam);

        if (code == HC_ACTION && call.message == WM_INITDIALOG && isMessageBox (call.hwnd))
        {
            {
                const juce::ScopedLock sl (titlesLock);
                titles.add (windowText (call.hwnd));
                messages.add (messageOf (call.hwnd));
            }

            ::PostMessageW (call.hwnd, WM_COMMAND, IDOK, 0);
        }

        return ::CallNextHookEx (nullptr, code, wParam, lParam);
    }
} // namespace

void testsupport::watchNativeAlerts()
{
    ::SetWindowsHookExW (WH_CALLWNDPROCRET, noteAndAnswer, nullptr, ::GetCurrentThreadId());
}

juce::StringArray testsupport::nativeAlertTitles()
{
    const juce::ScopedLock sl (titlesLock);
    return titles;
}

juce::StringArray testsupport::nativeAlertMessages()
{
    const juce::ScopedLock sl (titlesLock);
    return messages;
}

void testsupport::forgetNativeAlerts()
{
    const juce::ScopedLock sl (titlesLock);
    titles.clear();
    messages.clear();
}
