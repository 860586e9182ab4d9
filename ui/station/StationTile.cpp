/*
 * Paints one station slot as a coloured tile. show() compares a new slot with the kept copy and
 * asks for a repaint only when something visible differs; paint() then draws from that copy alone.
 * The percentage, the colour, the state word and the cause line are each worked out in one helper,
 * so the comparison, the word and the progress band agree on the same number.
 */
#include "ui/station/StationTile.h"

#include "device/DeviceText.h"

namespace
{

using State = StationSession::State;

// Whole percent, rounded down, multiplied in 64 bits before dividing: 1500 of 4096 bytes gives
// 150000 / 4096 = 36. While the total is still zero the result is 0, not a division by zero.
int percentOf (const StationSession::Slot& slot)
{
    return slot.bytesTotal > 0 ? (int) (slot.bytesDone * 100 / slot.bytesTotal) : 0;
}

juce::String shown (const juce::String& untrusted)
{
    return untrusted.isNotEmpty() ? printableText (untrusted) : juce::String ("-");
}

int colourIdOf (State state)
{
    switch (state)
    {
        case State::passed:     return StationTile::passColourId;
        case State::failed:
        case State::notAllowed: return StationTile::failColourId;
        case State::upToDate:   return StationTile::upToDateColourId;
        case State::writing:
        case State::finishing:  return StationTile::busyColourId;
        case State::waiting:    break;
    }

    return StationTile::waitingColourId;
}

// Covers what paint() draws, with progress as a percentage: going from 500000 to 504096 of 1000000
// bytes stays at 50 and costs no repaint. Anything paint() newly draws must be added here, or the
// tile keeps showing its old value.
bool sameShown (const StationSession::Slot& a, const StationSession::Slot& b)
{
    return a.name == b.name && a.state == b.state && a.present == b.present && a.serial == b.serial
           && a.versionBefore == b.versionBefore && a.versionAfter == b.versionAfter && a.resultName == b.resultName
           && percentOf (a) == percentOf (b);
}

} // namespace

StationTile::StationTile()
{
    setColour (waitingColourId, juce::Colour (0xff5a6270));
    setColour (busyColourId, juce::Colour (0xff1f5fa8));
    setColour (passColourId, juce::Colour (0xff1e8e3e));
    setColour (failColourId, juce::Colour (0xffc5221f));
    setColour (upToDateColourId, juce::Colour (0xff2d7d7a));
    setColour (textColourId, juce::Colours::white);
    // The rounded corners and the margin leave pixels unpainted, so the parent must draw behind
    // the tile.
    setOpaque (false);
}

void StationTile::show (const StationSession::Slot& newSlot)
{
    if (sameShown (slot, newSlot))
        return;

    slot = newSlot;
    repaint();
}

juce::String StationTile::stateWord (const StationSession::Slot& s)
{
    switch (s.state)
    {
        case State::waiting:    return juce::translate ("station.waiting");
        case State::writing:    return juce::translate ("station.writing").replace ("{percent}", juce::String (percentOf (s)));
        case State::finishing:  return juce::translate ("station.finishing");
        case State::passed:     return juce::translate ("station.pass");
        case State::failed:     return juce::translate ("station.fail");
        case State::upToDate:   return juce::translate ("station.upToDate");
        case State::notAllowed: return juce::translate ("station.notAllowed");
    }

    return {};
}

juce::String StationTile::causeLine (const StationSession::Slot& s)
{
    if (s.state == State::notAllowed)
        return juce::translate ("station.cause.notAllowed");

    if (s.state != State::failed)
        return {};

    const auto key = "station.cause." + s.resultName;
    const auto text = juce::translate (key);
    // juce::translate hands back the key itself when it has no text for it, so a result without a
    // translation appears as its bare name, such as write_failed.
    return text != key ? text : s.resultName;
}

void StationTile::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);
    const auto colour = findColour (colourIdOf (slot.state));
    g.setColour (colour);
    g.fillRoundedRectangle (area, 6.0f);

    if (slot.state == State::writing)
    {
        // The part written, a lighter band from the left.
        auto done = area;
        g.setColour (colour.brighter (0.35f));
        // The band is cut from a copy, because area still lays out the text below. At 40 percent
        // of a 200 pixel wide area it covers 80 pixels.
        g.fillRoundedRectangle (done.removeFromLeft (area.getWidth() * (float) percentOf (slot) / 100.0f), 6.0f);
    }

    auto inner = area.reduced (8.0f, 6.0f);
    const float height = inner.getHeight();
    // Text grows with the tile within limits: an inner area 200 wide and 144 high gives small = 16
    // and large = min(45, 50) = 45.
    const float small = juce::jlimit (11.0f, 18.0f, height / 9.0f);
    const float large = juce::jlimit (16.0f, 160.0f, juce::jmin (height / 3.2f, inner.getWidth() / 4.0f));

    g.setColour (findColour (textColourId));
    g.setFont (juce::Font (small * 1.15f, juce::Font::bold));
    g.drawFittedText (slot.name, inner.removeFromTop (small * 1.5f).toNearestInt(), juce::Justification::centredLeft, 1);

    // Three lines of 1.2 times the small size. The name and these lines are taken off first, so
    // the state word is centred in what remains.
    const auto details = inner.removeFromBottom (small * 3.6f);
    g.setFont (juce::Font (large, juce::Font::bold));
    g.drawFittedText (stateWord (slot), inner.toNearestInt(), juce::Justification::centred, 1, 0.6f);

    auto lines = details;
    g.setFont (juce::Font (small));

    // An empty waiting slot shows just its name and state; any other state keeps its details on
    // the tile even with no unit plugged in.
    if (slot.present || slot.state != State::waiting)
    {
        g.drawFittedText (juce::translate ("station.serial") + " " + shown (slot.serial),
                          lines.removeFromTop (small * 1.2f).toNearestInt(), juce::Justification::centredLeft, 1);
        g.drawFittedText (juce::translate ("station.versions").replace ("{before}", shown (slot.versionBefore))
                                                              .replace ("{after}", shown (slot.versionAfter)),
                          lines.removeFromTop (small * 1.2f).toNearestInt(), juce::Justification::centredLeft, 1);
        g.drawFittedText (causeLine (slot), lines.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    }
}
