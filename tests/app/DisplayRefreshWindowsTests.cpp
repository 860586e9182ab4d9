// Windows repaint what is pending with the display refresh in place, under Wine too, where the
// display's vertical blank that JUCE paints on never comes.

#include "app/DisplayRefresh.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
struct CountingComponent final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        ++paints;
    }

    int paints = 0;
};
} // namespace

TEST (DisplayRefresh, ARepaintIsPaintedAfterTheWindowsFirstPaint)
{
    const DisplayRefresh refresh;

    CountingComponent content;
    juce::DocumentWindow window ("Display refresh", juce::Colours::white, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&content, false);
    window.setBounds (100, 100, 200, 150);
    window.setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return content.paints > 0; }, 10000)) << "the window never painted";

    for (int i = 1; i <= 3; ++i)
    {
        const auto before = content.paints;
        content.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return content.paints > before; }, 10000))
            << "repaint " << i << " was never painted";
    }

    window.clearContentComponent();
}
