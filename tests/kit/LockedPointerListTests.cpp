#include "kit/util/LockedPointerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
/// A re-entrant lock that calls `onWait` whenever a thread finds it held by another thread and
/// has to wait for it. (Not final: the list's storage derives from its lock type.)
struct ReportingLock
{
    using ScopedLockType = juce::GenericScopedLock<ReportingLock>;

    void enter() const noexcept
    {
        if (lock.tryEnter())
            return;

        if (onWait != nullptr)
            onWait();

        lock.enter();
    }

    bool tryEnter() const noexcept   { return lock.tryEnter(); }
    void exit() const noexcept       { lock.exit(); }

    static std::function<void()> onWait;

private:
    juce::CriticalSection lock;
};

std::function<void()> ReportingLock::onWait;

using ReportingList = LockedPointerList<int, ReportingLock>;

/// Long enough for any thread to get going; only a broken build ever waits this long.
constexpr int patienceMs = 20000;
} // namespace

TEST (LockedPointerList, RemovesEveryOccurrenceAndAnswersNullOutOfRange)
{
    int x = 0, y = 0;
    LockedPointerList<int> list;

    for (auto* p : { &x, &y, &x, &x })
        list.add (p);

    list.remove (&x);
    EXPECT_EQ (list.size(), 1);
    EXPECT_EQ (list.get (0), &y);
    EXPECT_EQ (list.get (1), nullptr);
    EXPECT_EQ (list.get (-1), nullptr);

    list.remove (&x);
    EXPECT_EQ (list.size(), 1);
}

// A callback is held inside a walk on one thread while another thread uses the list: that
// thread must wait for the lock and return only after the callback has. The lock reports the
// wait, so nothing here depends on timing: were the walk not holding the lock, the operation
// would return at once and be caught returning while the callback is still held.
TEST (LockedPointerList, OperationsFromAnotherThreadWaitForAWalkInProgress)
{
    struct Case
    {
        const char* name;
        std::function<void (ReportingList&, int* entry, int* other)> operation;
    };

    const Case cases[] {
        { "remove the entry being called", [] (ReportingList& l, int* entry, int*) { l.remove (entry); } },
        { "add",                           [] (ReportingList& l, int*, int* other) { l.add (other); } },
        { "size",                          [] (ReportingList& l, int*, int*)       { (void) l.size(); } },
        { "get",                           [] (ReportingList& l, int*, int*)       { (void) l.get (0); } },
        { "forEach",                       [] (ReportingList& l, int*, int*)       { l.forEach ([] (int&) {}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        int entry = 0, other = 0;
        ReportingList list;
        list.add (&entry);

        juce::WaitableEvent inCallback, release { true }, waitedOrReturned;
        ReportingLock::onWait = [&] { waitedOrReturned.signal(); };
        std::atomic<bool> callbackReturned { false }, operationReturned { false };
        bool returnedBeforeTheCallback = true;

        std::thread walker ([&]
        {
            list.forEach ([&] (int&)
            {
                inCallback.signal();
                release.wait (patienceMs);
                callbackReturned = true;
            });
        });

        const bool walking = inCallback.wait (patienceMs);

        std::thread user ([&]
        {
            c.operation (list, &entry, &other);
            returnedBeforeTheCallback = ! callbackReturned.load();
            operationReturned = true;
            waitedOrReturned.signal();
        });

        // Either the operation waits for the lock, or (wrongly) it has already returned.
        const bool settled = waitedOrReturned.wait (patienceMs);
        const bool returnedWhileHeld = operationReturned.load();

        release.signal();
        walker.join();
        user.join();

        ASSERT_TRUE (walking) << "the walk never called the entry";
        ASSERT_TRUE (settled) << "the operation neither waited for the lock nor returned";
        EXPECT_FALSE (returnedWhileHeld) << "it returned while a callback on another thread was running";
        EXPECT_FALSE (returnedBeforeTheCallback);
    }

    ReportingLock::onWait = nullptr;
}
