#pragma once

#include "ui/station/StationSession.h"
#include "ui/station/StationTile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/// The station window's content: the image and the counters at the top, a line for what the
/// operator must know (closing, a log that cannot be written), and a tile per slot in a grid
/// that fills the window and scrolls when the tiles would be too small to read (from about
/// 16 slots on a small screen; 32 fit at 1920 x 1080). Nothing here takes the keyboard.
///
/// The session tells of every change; the tiles are brought up to date at most 25 times a
/// second, so that many units side by side cost the message thread little.
class StationComponent final : public juce::Component,
                               private StationSession::Listener,
                               private juce::Timer
{
public:
    /// `image` (complete, checked) must outlive this object.
    StationComponent (FirmwareImage& image, const StationProfile& profile, std::optional<StationLog> log);
    ~StationComponent() override;

    StationSession& getSession() noexcept     { return session; }

    /// Shows that the window closes once the running updates have ended.
    void showClosing (bool closing);

    static constexpr int minTileWidth = 220;
    static constexpr int minTileHeight = 150;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void stationChanged() override        { changed = true; }
    void logFailed (const juce::String& problem) override;
    void logWrittenAgain() override;
    void timerCallback() override;
    void bringUpToDate();
    void layOutTiles();

    StationSession session;
    juce::Label imageLabel, countersLabel, noticeLabel;
    juce::Viewport viewport;
    juce::Component tileHolder;
    std::vector<std::unique_ptr<StationTile>> tiles;
    juce::String logProblem;
    bool closing = false;
    bool changed = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationComponent)
};
