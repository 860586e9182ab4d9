#pragma once

#include "ui/station/StationSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// One slot of the station as an operator sees it from a metre away: its name, its state as a
/// large word on a colour (green PASS, red FAIL), and below it the unit's serial, its versions
/// before and after and the cause of a failure in one line. Keeps a copy of the slot it shows.
class StationTile final : public juce::Component
{
public:
    enum ColourIds
    {
        waitingColourId  = 0x3700001,
        busyColourId     = 0x3700002,
        passColourId     = 0x3700003,
        failColourId     = 0x3700004,
        upToDateColourId = 0x3700005,
        textColourId     = 0x3700006
    };

    StationTile();

    /// Shows `slot`; repaints only when something shown changed.
    void show (const StationSession::Slot& slot);

    /// The large word of the slot's state and the line beneath it, in the current language.
    static juce::String stateWord (const StationSession::Slot&);
    static juce::String causeLine (const StationSession::Slot&);

    void paint (juce::Graphics&) override;

private:
    StationSession::Slot slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationTile)
};
