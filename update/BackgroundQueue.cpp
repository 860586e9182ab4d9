/*
 * A worker thread takes jobs from a locked queue and sleeps while it is empty.
 */
#include "update/BackgroundQueue.h"

BackgroundQueue::BackgroundQueue (const juce::String& nameOfThread)
    : juce::Thread (nameOfThread)
{
    startThread();
}

BackgroundQueue::~BackgroundQueue()
{
    // The flag goes up before the wake-up, so a sleeping thread finds it set and leaves its loop.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void BackgroundQueue::add (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        jobs.push_back (std::move (job));
    }

    notify();
}

void BackgroundQueue::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        // Runs outside the lock, so add() does not wait for a slow job and a job may itself add
        // another.
        if (job)
            job();
        else
            wait (-1); // a notify() between the check and here is kept, not lost
    }
}
