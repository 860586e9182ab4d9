/*
 * Keeps one process-wide listener list behind a single owning pointer and forwards registrations
 * and broadcasts to it. Adding and broadcasting make the list when there is none; removing does
 * not.
 */
#include "kit/util/BroadcastRegistry.h"

#include <memory>

namespace
{
// Returned by reference, so that making and deleting the list change this same pointer. As a
// function-local static it exists from the first call, whatever the order of static
// initialisation.
std::unique_ptr<BroadcastRegistry::ListenerList>& registry()
{
    static std::unique_ptr<BroadcastRegistry::ListenerList> list;
    return list;
}
} // namespace

BroadcastRegistry::ListenerList& BroadcastRegistry::getInstance()
{
    auto& list = registry();

    if (list == nullptr)
        list = std::make_unique<ListenerList>();

    return *list;
}

BroadcastRegistry::ListenerList* BroadcastRegistry::getInstanceWithoutCreating() noexcept
{
    return registry().get();
}

void BroadcastRegistry::deleteInstance()
{
    registry().reset();
}

void BroadcastRegistry::addListener (BroadcastListener* listener)
{
    getInstance().add (listener);
}

// Looks without creating, so a listener that unregisters after deleteInstance does not bring the
// list back.
void BroadcastRegistry::removeListener (BroadcastListener* listener)
{
    if (auto* list = getInstanceWithoutCreating())
        list->remove (listener);
}

void BroadcastRegistry::broadcastValues (int first, int second, int third)
{
    getInstance().forEach ([=] (BroadcastListener& l) { l.valuesBroadcast (first, second, third); });
}

void BroadcastRegistry::broadcastText (const juce::String& text, int first, int second)
{
    // Capturing by reference is enough, as forEach makes its calls before it returns.
    getInstance().forEach ([&] (BroadcastListener& l) { l.textBroadcast (text, first, second); });
}
