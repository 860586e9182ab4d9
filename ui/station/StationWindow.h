#pragma once

#include "station/StationProfile.h"
#include "update/FirmwareImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class StationComponent;

/**
    The station's own window, opened by `--station PROFILE`: it writes the profile's image into
    every unit that arrives and never asks for a file, so an operator cannot change the image,
    the keys or the log. The main screen is not opened beside it.

    Closing (the close button, SIGINT or SIGTERM) takes no new unit and closes once the
    transfers that run have ended, saying so in the window; then `closed` runs.

    Message thread only.
*/
class StationWindow final : public juce::DocumentWindow
{
public:
    /// Opens the profile and its image; null with `problem` set (one sentence) when the profile
    /// or the image is refused. `closed` must quit the program.
    static std::unique_ptr<StationWindow> open (const juce::File& profile, std::function<void()> closed, juce::String& problem);

    ~StationWindow() override;

    void closeButtonPressed() override;

    /// As the close button.
    void close();

private:
    StationWindow (std::unique_ptr<FirmwareImage> image, const StationProfile& profile, std::function<void()> closed);

    std::unique_ptr<FirmwareImage> image;
    StationComponent* content = nullptr;   // owned through setContentOwned
    std::function<void()> closed;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationWindow)
};
