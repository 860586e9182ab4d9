#pragma once

#include "ui/NativeAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// Runs the message loop until `done` holds or `limitMs` passes; returns whether it holds.
/// The limit only keeps a broken test from hanging: nothing is measured with it.
template <typename Predicate>
bool pumpUntil (Predicate done, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/// Titles of JUCE's alert windows on the desktop now.
inline juce::StringArray alertWindowTitles()
{
    juce::StringArray titles;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            titles.add (alert->getName());

    return titles;
}

/// Titles of the system's message boxes shown since the last dismissAlerts (each one was
/// answered as it appeared: see NativeAlerts.h), then of the alert windows on the desktop now.
inline juce::StringArray shownAlertTitles()
{
    auto titles = testsupport::nativeAlertTitles();
    titles.addArray (alertWindowTitles());
    return titles;
}

inline void dismissAlerts()
{
    auto* modals = juce::ModalComponentManager::getInstance();
    for (int i = modals->getNumModalComponents(); --i >= 0;)
        if (auto* c = modals->getModalComponent (i))
            c->exitModalState (0);
    pumpUntil ([] { return alertWindowTitles().isEmpty(); }, 5000);
    testsupport::forgetNativeAlerts();
}
