/*
 * Shows the station's slots, counters and notices. The session's callbacks only note that
 * something changed; a timer tick then updates counters, notice and tiles in one pass from the
 * session's current state, so several changes between two ticks cost one pass. Tiles match slots
 * by index and are added but not removed, so the grid is laid out again only when a slot was added
 * or the window resized.
 */
#include "ui/station/StationComponent.h"

#include "device/DeviceText.h"

namespace
{

constexpr int stationFrameMs = 40;
constexpr int stationHeaderHeight = 44;
constexpr int stationNoticeHeight = 26;

} // namespace

StationComponent::StationComponent (FirmwareImage& image, const StationProfile& profile, std::optional<StationLog> log)
    : session (image, profile, std::move (log), *this)
{
    setWantsKeyboardFocus (false);

    for (auto* label : { &imageLabel, &countersLabel, &noticeLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setWantsKeyboardFocus (false);
        addAndMakeVisible (*label);
    }

    imageLabel.setFont (juce::Font (18.0f));
    countersLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    countersLabel.setJustificationType (juce::Justification::centredRight);
    noticeLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffd54f));

    const auto version = image.getHeader().version;
    imageLabel.setText (juce::translate ("station.image").replace ("{version}", printableText (version.isNotEmpty() ? version : "-"))
                            + "   " + juce::File (image.getPath()).getFileName(),
                        juce::dontSendNotification);

    // The holder is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&tileHolder, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    setSize (960, 640);
    // The session may call back from inside start, so it is started in the constructor's body,
    // when the members those calls write to exist.
    session.start();
    bringUpToDate();
    startTimer (stationFrameMs);
}

StationComponent::~StationComponent()
{
    stopTimer();
}

void StationComponent::showClosing (bool isClosing)
{
    closing = isClosing;
    changed = true;
    bringUpToDate();
}

void StationComponent::logFailed (const juce::String& problem)
{
    logProblem = problem;
    changed = true;
}

void StationComponent::logWrittenAgain()
{
    logProblem = {};
    changed = true;
}

void StationComponent::timerCallback()
{
    if (changed)
        bringUpToDate();
}

void StationComponent::bringUpToDate()
{
    // Cleared before the session is read, so a change reported during the pass is still drawn at
    // the next tick.
    changed = false;
    const auto& counters = session.getCounters();
    countersLabel.setText (juce::translate ("station.counters")
                               .replace ("{passed}", juce::String (counters.passed))
                               .replace ("{failed}", juce::String (counters.failed))
                               .replace ("{upToDate}", juce::String (counters.upToDate)),
                           juce::dontSendNotification);

    juce::String notice;

    // Both notices share one line and closing wins: a log problem shows only while the window is
    // not closing.
    if (closing)
        notice = juce::translate ("station.closing").replace ("{count}", juce::String (session.getRunningCount()));
    else if (logProblem.isNotEmpty())
        notice = juce::translate ("station.logFailed").replace ("{problem}", printableText (logProblem));

    noticeLabel.setText (notice, juce::dontSendNotification);

    const auto& slots = session.getSlots();
    const bool added = tiles.size() != slots.size();

    while (tiles.size() < slots.size())
    {
        tiles.push_back (std::make_unique<StationTile>());
        tileHolder.addAndMakeVisible (*tiles.back());
    }

    for (size_t i = 0; i < slots.size(); ++i)
        tiles[i]->show (slots[i]);

    if (added)
        layOutTiles();
}

void StationComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff20242b));
}

void StationComponent::resized()
{
    auto area = getLocalBounds().reduced (8, 4);
    auto header = area.removeFromTop (stationHeaderHeight);
    countersLabel.setBounds (header.removeFromRight (header.getWidth() / 2));
    imageLabel.setBounds (header);
    noticeLabel.setBounds (area.removeFromTop (stationNoticeHeight));
    viewport.setBounds (area);
    layOutTiles();
}

void StationComponent::layOutTiles()
{
    // setSize in the constructor leads here before any tile exists; counting one keeps `rows`
    // above zero for the divisions.
    const int count = juce::jmax (1, (int) tiles.size());
    const int width = juce::jmax (minTileWidth, viewport.getMaximumVisibleWidth());
    const int height = viewport.getMaximumVisibleHeight();

    // As many columns as keep the tiles near a 3:2 shape in the space, at least minTileWidth wide.
    int columns = 1;

    // The first column count whose tiles are at most twice as wide as high wins. Eight tiles in
    // 944 x 562: one column gives 944 x 150, two give 472 x 150, three give 314 x 187, and 314 is
    // within 374, so the grid is three by three.
    for (int c = 1; c <= count; ++c)
    {
        const int rows = (count + c - 1) / c;
        const int tileW = width / c;
        const int tileH = juce::jmax (minTileHeight, height / rows);

        if (tileW < minTileWidth)
            break;

        columns = c;

        if (tileW <= tileH * 2)
            break;
    }

    const int rows = (count + columns - 1) / columns;
    const int tileWidth = width / columns;
    // No taller than wide, but not under the minimum: two tiles in 300 x 900 become 300 high, not
    // 450. Twenty in 944 x 562 take four columns and five rows of 150, so the holder is 750 high
    // and scrolls.
    const int tileHeight = juce::jlimit (minTileHeight, juce::jmax (minTileHeight, tileWidth), juce::jmax (minTileHeight, height / rows));
    tileHolder.setSize (width, tileHeight * rows);

    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds ((int) (i % (size_t) columns) * tileWidth, (int) (i / (size_t) columns) * tileHeight, tileWidth, tileHeight);
}
