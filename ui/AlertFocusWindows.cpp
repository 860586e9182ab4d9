/*
 * Gives no callback, so the window passed in is ignored.
 */
#include "ui/AlertFocus.h"

juce::ModalComponentManager::Callback* AlertFocus::callbackFor (juce::Component::SafePointer<juce::Component>)
{
    return nullptr;
}
