#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <iosfwd>

/// Shows how far a transfer has come on the result stream, in the style that fits the reader:
/// - terminal: one line drawn again in place ("\r", the text, erase to the line's end), at most
///   ten times a second and always when the transfer completes; finish() ends the line;
/// - plain: the same text as a line of its own each time the transfer passes another 10 %
///   (a jump over several steps gives one line);
/// - json: one "progress" record each time the whole percent changes, the first update included:
///   "device" and "serial" (see Subject), "percent", "bytes_done", "bytes_total", "bytes_per_second", "seconds_left".
///
/// The text: percent, bytes done of the total, rate and time left ("  42%  221.5 KB of 527.3 KB
/// 110.7 KB/s  0:03 left"), after the device's path when Subject::prefixLines (as Console::printable
/// makes it: a path cannot steer the terminal). The rate is the bytes done over the seconds since start(); rate and
/// time left are left out (null in a record) until some time has passed and some bytes are done.
///
/// A stream that has failed (its reader has gone) gets nothing more: the transfer goes on unseen.
///
/// Not thread-safe: start, update and finish come from one thread.
class ProgressWriter final
{
public:
    enum class Style { terminal, plain, json };

    /// Seconds on a steady clock.
    using Clock = std::function<double()>;

    /// `out` must outlive this object. Without a clock, juce's high-resolution millisecond counter.
    ProgressWriter (std::ostream& out, Style style, Clock clock = {});

    /// The style for NDJSON output or, without it, for a result stream that is or is not a terminal.
    static Style styleFor (bool json, bool outputIsTerminal) noexcept;

    /// Whose transfer it is, when several are shown on one stream.
    struct Subject
    {
        juce::String path;          ///< records: "device", when not empty
        juce::String serial;        ///< records: "serial" after "device", when withSerial
        bool withSerial = false;
        bool prefixLines = false;   ///< plain and terminal lines begin with the path
    };

    /// A transfer of `totalBytes` begins now.
    void start (juce::int64 totalBytes, const Subject& subject);
    void start (juce::int64 totalBytes);

    /// `bytesDone` of the total have been transferred (clamped to 0..total).
    void update (juce::int64 bytesDone);

    /// The transfer is over, whatever its result: ends a terminal line that was drawn.
    void finish();

private:
    struct Figures
    {
        juce::int64 bytesDone = 0;
        int percent = 0;
        double bytesPerSecond = 0;   ///< 0 while unknown
        juce::int64 secondsLeft = 0; ///< meaningful while bytesPerSecond > 0
    };

    Figures figuresAt (juce::int64 bytesDone, double now) const;
    juce::String describe (const Figures&) const;
    void writeRecord (const Figures&);

    std::ostream& out;
    Style style;
    Clock clock;

    juce::int64 totalBytes = 0;
    Subject subject;
    double startTime = 0;
    double lastDrawTime = 0;
    bool drawn = false;
    bool completeDrawn = false;
    int lastReported = -1;   ///< plain: the last 10 % step written; json: the last percent written
};
