#pragma once

#include <juce_core/juce_core.h>

/** Receives the kit's process-wide broadcasts (see BroadcastRegistry). Callbacks arrive on
    the broadcasting thread, while the registry's lock is held.
*/
class BroadcastListener
{
public:
    virtual ~BroadcastListener() = default;

    virtual void valuesBroadcast (int first, int second, int third) = 0;
    virtual void textBroadcast (const juce::String& text, int first, int second) = 0;
};
