#pragma once

#include <chrono>
#include <functional>
#include <thread>

/// Waits until the condition holds; false when it still does not after a long while. The limit
/// only keeps a broken build from hanging: nothing here measures time.
inline bool eventually (const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}
