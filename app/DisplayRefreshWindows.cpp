/*
 * Under Wine a 60 Hz timer paints the pending areas of all windows; elsewhere no timer is made and
 * the pointer stays null.
 */
#include "app/DisplayRefresh.h"

#include <windows.h>

namespace
{
    bool isRunningUnderWine()
    {
        // The handle is only looked up, not loaded, so there is no reference to release.
        const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
    }

    /// Paints what every window has pending, as the vertical blank would.
    class PendingRepaints final : public juce::Timer
    {
    public:
        PendingRepaints()    { startTimerHz (60); }

        void timerCallback() override
        {
            // Counts down, so a window that goes away during its repaint does not make the loop
            // skip another.
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                    peer->performAnyPendingRepaintsNow();
        }
    };
} // namespace

DisplayRefresh::DisplayRefresh()
{
    if (isRunningUnderWine())
        timer = std::make_unique<PendingRepaints>();
}

DisplayRefresh::~DisplayRefresh() = default;
