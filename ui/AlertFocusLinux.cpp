/*
 * Brings the alert's window of origin to the front with the keyboard, whatever the answer.
 */
#include "ui/AlertFocus.h"

juce::ModalComponentManager::Callback* AlertFocus::callbackFor (juce::Component::SafePointer<juce::Component> window)
{
    return juce::ModalCallbackFunction::create ([window] (int)
    {
        if (window != nullptr)
            window->getTopLevelComponent()->toFront (true);
    });
}
