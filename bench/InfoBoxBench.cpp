// How long the image description box takes to show hostile notes. Prints figures; asserts
// nothing. Needs a display: xvfb-run -a build/bench/info_box_bench
//
// For each kind of 4 MiB notes (one unbroken word, Chinese without spaces, ordinary words) the
// time from setting the box's text to its laid-out height, once with the text as it is cut for
// the box and once for the first 50 KB raw (the raw 4 MiB would take minutes).

#include "ui/InfoBoxText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>

namespace
{

double layoutMs (const juce::String& text)
{
    juce::TextEditor box;
    box.setMultiLine (true, true);
    box.setReadOnly (true);
    box.setSize (350, 250);

    const auto start = std::chrono::steady_clock::now();
    box.setText (text, false);
    const auto height = box.getTextHeight();
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    return height > 0 ? ms : -1.0;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    struct Kind { const char* name; juce::String piece; };
    const Kind kinds[] = {
        { "one word of 'x'", "x" },
        { "Chinese, no spaces", juce::String::fromUTF8 ("固件") },
        { "ordinary words", "word " },
    };

    const int size = 4 * 1024 * 1024;
    const int rawSize = 50 * 1000;

    for (const auto& kind : kinds)
    {
        const auto notes = juce::String::repeatedString (kind.piece, size / kind.piece.length());
        const auto prepared = std::chrono::steady_clock::now();
        const auto shown = infoBoxText (notes);
        const auto cutMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - prepared).count();

        std::printf ("%-20s 4 MiB: cut %.1f ms + layout %.1f ms; first 50 KB raw: layout %.1f ms\n",
                     kind.name, cutMs, layoutMs (shown), layoutMs (notes.substring (0, rawSize)));
    }

    return 0;
}
