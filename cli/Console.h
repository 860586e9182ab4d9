#pragma once

#include "cli/JsonLine.h"

#include <juce_core/juce_core.h>

#include <iosfwd>

/// Where a subcommand writes: results to `out` (plain lines, or NDJSON records and nothing
/// else), problems to `err` as one sentence that says what to do. Every line is flushed at
/// once, so a reader of a pipe sees each line when it happens.
///
/// Plain result lines and error sentences carry texts from devices, image files and the command
/// line: line() and error() write each as exactly one line of valid UTF-8 with every control
/// character replaced (see printable), so such a text can neither steer the terminal nor pass
/// for a line of its own. Text of several lines is written with one call per line.
///
/// A stream that cannot be written any more (a pipe whose reader has gone, a terminal that was
/// closed: the write fails once SIGPIPE is ignored, see SignalWatcher) is left in its failed
/// state and nothing more is written to it: every line meant for it is dropped quietly, with
/// no exception and no wait. outputLost() tells the command.
class Console final
{
public:
    /// The program's name as it prefixes error lines and appears in the help.
    static constexpr const char* programName = "device-updater-cli";

    /// `out` and `err` must outlive this object. `outIsTerminal`: `out` is an interactive
    /// terminal (a redrawn progress line is possible there).
    Console (std::ostream& out, std::ostream& err, bool outIsTerminal) noexcept;

    /// One plain result line: `text` as printable makes it.
    void line (const juce::String& text) const;

    /// One NDJSON record.
    void record (const JsonLine& record) const;

    /// One error line on the error stream: "device-updater-cli: " and the sentence as printable
    /// makes it.
    void error (const juce::String& sentence) const;

    /// True once a write to the result stream has failed: the lines written since were dropped.
    bool outputLost() const noexcept;

    /// The result stream, for writers of their own (the progress line): they check its state
    /// as the Console does and write nothing to it once it has failed.
    std::ostream& output() const noexcept    { return out; }
    bool outputIsTerminal() const noexcept   { return outIsTerminal; }

    /// The text as one line of valid UTF-8: every control character (C0 with the line ends and
    /// the tab, DEL and C1, among them the escape character and the CSI) and every piece that
    /// names no character (an encoded surrogate, a value past U+10FFFF, a broken sequence)
    /// replaced by U+FFFD.
    static juce::String printable (const juce::String& untrusted);

private:
    std::ostream& out;
    std::ostream& err;
    bool outIsTerminal;
};
