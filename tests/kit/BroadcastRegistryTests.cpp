/*
 * Checks who is called by a broadcast, how often and in which order, including when listeners
 * change the list while it is being walked. Listeners write a line for each call into one shared
 * log, which the tests compare with the expected sequence. The registry is a single instance for
 * the whole process, so the fixture deletes it before and after each test.
 */
#include "kit/util/BroadcastRegistry.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/// Records every call as a line; `onCall` runs after recording.
struct RecordingListener final : public BroadcastListener
{
    explicit RecordingListener (juce::String listenerName) : name (std::move (listenerName)) {}

    void valuesBroadcast (int a, int b, int c) override
    {
        // Recorded before onCall runs, so the log shows the order of the calls even when the
        // callback changes the registry.
        log.add (name + " values " + juce::String (a) + " " + juce::String (b) + " " + juce::String (c));
        if (onCall) onCall();
    }

    void textBroadcast (const juce::String& text, int a, int b) override
    {
        log.add (name + " text " + text + " " + juce::String (a) + " " + juce::String (b));
        if (onCall) onCall();
    }

    // Shared by all listeners, because separate logs could not show the order between them. The
    // fixture clears it before each test.
    static juce::StringArray log;
    juce::String name;
    std::function<void()> onCall;
};

juce::StringArray RecordingListener::log;

/// Every test starts without a registry and leaves none behind.
struct RegistryTest : public testing::Test
{
    // Deleted here too, because code that ran earlier in the same process may have left a
    // registry.
    RegistryTest()              { BroadcastRegistry::deleteInstance(); RecordingListener::log.clear(); }
    ~RegistryTest() override    { BroadcastRegistry::deleteInstance(); }
};
} // namespace

TEST_F (RegistryTest, BroadcastBeforeAnyRegistrationMakesAnEmptyRegistryAndCallsNobody)
{
    RecordingListener unregistered ("x");
    // Asks without creating. getInstance() would make the registry and so spoil the check.
    EXPECT_EQ (BroadcastRegistry::getInstanceWithoutCreating(), nullptr);

    BroadcastRegistry::broadcastText ("hello", 1, 2);

    // This has to come before getInstance() on the next line, which would create a registry itself
    // and hide that the broadcast had made none.
    ASSERT_NE (BroadcastRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (BroadcastRegistry::getInstance().size(), 0);
    EXPECT_TRUE (RecordingListener::log.isEmpty());
}

TEST_F (RegistryTest, RemovingWithoutARegistryMakesNone)
{
    RecordingListener a ("a");
    // Removing must not create the registry just to search an empty list, so code that cleans up
    // late does not bring it back.
    BroadcastRegistry::removeListener (&a);
    EXPECT_EQ (BroadcastRegistry::getInstanceWithoutCreating(), nullptr);
}

TEST_F (RegistryTest, BroadcastsReachEveryRegistrationInOrder)
{
    RecordingListener a ("a"), b ("b");
    BroadcastRegistry::addListener (&a);
    BroadcastRegistry::addListener (&b);
    // A second registration of the same listener is not merged with the first: a is called twice,
    // once at each of its places.
    BroadcastRegistry::addListener (&a);
    // A null entry must not stop or crash a broadcast; the log below shows just the real
    // listeners.
    BroadcastRegistry::getInstance().add (nullptr);

    BroadcastRegistry::broadcastValues (1, 2, 3);
    BroadcastRegistry::broadcastText ("hi", 4, 5);

    EXPECT_EQ (RecordingListener::log, (juce::StringArray { "a values 1 2 3", "b values 1 2 3", "a values 1 2 3",
                                                           "a text hi 4 5", "b text hi 4 5", "a text hi 4 5" }));

    RecordingListener::log.clear();
    // One call removes both registrations of a, so it need not be matched one for one with
    // addListener().
    BroadcastRegistry::removeListener (&a);
    BroadcastRegistry::broadcastValues (7, 8, 9);
    EXPECT_EQ (RecordingListener::log, juce::StringArray { "b values 7 8 9" }) << "every registration of a is gone";
}

TEST_F (RegistryTest, ListenersMayChangeTheListDuringABroadcast)
{
    RecordingListener a ("a"), b ("b"), c ("c"), d ("d");

    // a removes itself: b moves into a's place and is passed over in this walk; c follows.
    a.onCall = [&] { BroadcastRegistry::removeListener (&a); };
    // c adds d, which the same walk then reaches at the end.
    c.onCall = [&] { BroadcastRegistry::addListener (&d); c.onCall = nullptr; };

    for (auto* l : { &a, &b, &c })
        BroadcastRegistry::addListener (l);

    // The walk goes by position. At 0, a removes itself and leaves b, c; position 1 is now c,
    // which adds d; position 2 is d. So b misses this broadcast but stays registered.
    BroadcastRegistry::broadcastValues (1, 1, 1);
    EXPECT_EQ (RecordingListener::log, (juce::StringArray { "a values 1 1 1", "c values 1 1 1", "d values 1 1 1" }));

    RecordingListener::log.clear();
    // The next broadcast reaches b again, which shows that it was only passed over and not lost.
    BroadcastRegistry::broadcastText ("again", 0, 0);
    EXPECT_EQ (RecordingListener::log, (juce::StringArray { "b text again 0 0", "c text again 0 0", "d text again 0 0" }));

    // The last listener empties the list while it is called.
    RecordingListener::log.clear();
    // d stands last, so b and c have been called by the time it empties the list. The walk then
    // has to end cleanly, although its position lies beyond the end.
    d.onCall = [&] { for (auto* l : { &b, &c, &d }) BroadcastRegistry::removeListener (l); };
    BroadcastRegistry::broadcastValues (2, 2, 2);
    EXPECT_EQ (RecordingListener::log, (juce::StringArray { "b values 2 2 2", "c values 2 2 2", "d values 2 2 2" }));
    EXPECT_EQ (BroadcastRegistry::getInstance().size(), 0);
}
