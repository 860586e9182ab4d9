#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <mutex>

/// Runs jobs one at a time, in the order they were added, on a thread of its own: device calls
/// that may stall (a version query waits up to 500 ms for its answer) go here so that the
/// message thread never waits for a device.
///
/// Threading: add from any thread. A job reports back by posting to the message thread. The
/// destructor drops the jobs not yet started and waits for the running one to return; the
/// thread is never killed.
class BackgroundQueue final : private juce::Thread
{
public:
    explicit BackgroundQueue (const juce::String& nameOfThread);
    ~BackgroundQueue() override;

    void add (std::function<void()> job);

private:
    void run() override;

    std::mutex lock;
    std::deque<std::function<void()>> jobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundQueue)
};
