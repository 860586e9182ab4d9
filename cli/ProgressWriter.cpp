/*
 * Turns byte counts into progress output. start() resets the state of a transfer, and update()
 * clamps the count, works out percent, rate and time left, and decides by style whether anything
 * is due. Terminal output is limited by time, while plain and JSON output are limited by
 * lastReported, whose unit depends on the style. start() must come before update(), because the
 * rate is measured from startTime.
 */
#include "cli/ProgressWriter.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/JsonLine.h"
#include "kit/util/TextFormatting.h"

#include <cmath>
#include <ostream>

namespace
{

constexpr double redrawInterval = 0.1;

double counterSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

/// "0:07", "12:30", "1:02:03".
juce::String durationText (juce::int64 seconds)
{
    // 3723 seconds give 1 hour, 2 minutes and "03". Minutes are padded only when hours stand
    // before them.
    const auto hours = seconds / 3600;
    const auto minutes = (seconds / 60) % 60;
    const auto secondsText = juce::String (seconds % 60).paddedLeft ('0', 2);

    if (hours > 0)
        return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":" + secondsText;

    return juce::String (minutes) + ":" + secondsText;
}

} // namespace

ProgressWriter::ProgressWriter (std::ostream& output, Style writerStyle, Clock writerClock)
    : out (output), style (writerStyle), clock (writerClock ? std::move (writerClock) : Clock (counterSeconds))
{
}

ProgressWriter::Style ProgressWriter::styleFor (bool json, bool outputIsTerminal) noexcept
{
    // JSON wins even when the output is a terminal.
    return json ? Style::json : outputIsTerminal ? Style::terminal : Style::plain;
}

void ProgressWriter::start (juce::int64 total)
{
    start (total, Subject {});
}

void ProgressWriter::start (juce::int64 total, const Subject& transferSubject)
{
    // A negative total becomes 0, which keeps the clamping range in figuresAt valid.
    totalBytes = juce::jmax<juce::int64> (0, total);
    subject = transferSubject;
    startTime = clock();
    drawn = false;
    completeDrawn = false;
    // Plain starts at step 0, so nothing is written below 10 %. JSON starts at -1, a value no
    // percent can equal, so the first update gives a record even at 0 %.
    lastReported = style == Style::plain ? 0 : -1;
}

ProgressWriter::Figures ProgressWriter::figuresAt (juce::int64 bytesDone, double now) const
{
    Figures f;
    f.bytesDone = juce::jlimit<juce::int64> (0, totalBytes, bytesDone);
    // The division rounds down: 999 of 1000 bytes is 99 %, and 100 appears only when all bytes are
    // done. An empty transfer counts as complete, which also avoids dividing by zero.
    f.percent = totalBytes > 0 ? static_cast<int> (f.bytesDone * 100 / totalBytes) : 100;

    const auto elapsed = now - startTime;

    // Both conditions are needed: no elapsed time would make the rate infinite, and no bytes would
    // make it 0, by which secondsLeft is then divided.
    if (elapsed > 0 && f.bytesDone > 0)
    {
        f.bytesPerSecond = static_cast<double> (f.bytesDone) / elapsed;
        // Rounded up, so unfinished work does not show zero seconds: 305.8 KB left at 110.7 KB/s
        // is 2.76 s, shown as 3.
        f.secondsLeft = static_cast<juce::int64> (std::ceil (static_cast<double> (totalBytes - f.bytesDone) / f.bytesPerSecond));
    }

    return f;
}

juce::String ProgressWriter::describe (const Figures& f) const
{
    // The path is the device's: the terminal gets it without its control characters.
    auto text = (subject.prefixLines ? Console::printable (subject.path) + "  " : juce::String())
              + juce::String (f.percent).paddedLeft (' ', 4) + "%  "
              + ConsoleLanguage::text ("cli.progress.bytes", { { "done", byteSizeText (static_cast<double> (f.bytesDone), false) },
                                                               { "total", byteSizeText (static_cast<double> (totalBytes), false) } });

    if (f.bytesPerSecond > 0)
        text << "  " << byteSizeText (f.bytesPerSecond, false) << "/s  "
             << ConsoleLanguage::text ("cli.progress.left", { { "time", durationText (f.secondsLeft) } });

    return text;
}

void ProgressWriter::writeRecord (const Figures& f)
{
    JsonLine record ("progress");

    if (subject.path.isNotEmpty())
        record.text ("device", subject.path);

    if (subject.withSerial)
        record.text ("serial", subject.serial);

    record.integer ("percent", f.percent)
          .integer ("bytes_done", f.bytesDone)
          .integer ("bytes_total", totalBytes);

    // While the rate is unknown, both keys are still written through unknown(), so the record
    // keeps the same set of keys.
    if (f.bytesPerSecond > 0)
        record.integer ("bytes_per_second", static_cast<juce::int64> (std::llround (f.bytesPerSecond)))
              .integer ("seconds_left", f.secondsLeft);
    else
        record.unknown ("bytes_per_second").unknown ("seconds_left");

    out << record.toString() << '\n' << std::flush;
}

void ProgressWriter::update (juce::int64 bytesDone)
{
    // Returns before the clock is read or any state changes.
    if (out.fail())
        return;

    const auto now = clock();
    const auto f = figuresAt (bytesDone, now);

    switch (style)
    {
        case Style::terminal:
        {
            const bool complete = f.bytesDone == totalBytes;

            // The first and the completing update are drawn at once; others wait for
            // redrawInterval. completeDrawn keeps repeated updates at the full count from skipping
            // that wait.
            if ((complete && ! completeDrawn) || ! drawn || now - lastDrawTime >= redrawInterval)
            {
                // The escape sequence erases to the end of the line, so a shorter text leaves no
                // remains of a longer one.
                out << '\r' << describe (f).toRawUTF8() << "\x1b[K" << std::flush;
                drawn = true;
                completeDrawn = complete;
                lastDrawTime = now;
            }

            break;
        }

        case Style::plain:
            // Going from 12 % to 47 % compares step 4 with 1 and writes one line; 49 % then writes
            // nothing. A count that falls back writes nothing either.
            if (f.percent / 10 > lastReported)
            {
                lastReported = f.percent / 10;
                out << describe (f).trimStart().toRawUTF8() << '\n' << std::flush;
            }

            break;

        case Style::json:
            // Compared for inequality, so a percent that goes down is reported too.
            if (f.percent != lastReported)
            {
                lastReported = f.percent;
                writeRecord (f);
            }

            break;
    }
}

void ProgressWriter::finish()
{
    if (style == Style::terminal && drawn && ! out.fail())
        out << '\n' << std::flush;

    // A second finish() without a new drawing adds no further line break.
    drawn = false;
}
