/*
 * Reports the stages of several device updates on one shared output, as records or as lines marked
 * with the device's path. Per-device state lives in two maps keyed by the DeviceFlash address:
 * writing() creates a progress writer, progress() feeds it, and finishing() remembers that its
 * line was shown. ended() drops both entries and gives the verdict, so a DeviceFlash must stay at
 * the same address until then.
 */
#include "cli/SideBySideOutput.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/VerdictSentence.h"
#include "cli/ImageSignatureOutput.h"

SideBySideOutput::SideBySideOutput (const Console& out, bool asJson, bool withPlainProgress)
    : console (out), json (asJson), plainProgress (withPlainProgress)
{
}

SideBySideOutput::~SideBySideOutput() = default;

JsonLine SideBySideOutput::recordOf (const char* event, const DeviceFlash& flash) const
{
    // Puts device and serial first; callers append the fields of their own event.
    JsonLine record (event);
    record.text ("device", flash.getPath()).text ("serial", flash.getDevice().serial);
    return record;
}

void SideBySideOutput::device (const DeviceFlash& flash, bool versionAsked, const juce::String& version) const
{
    ConnectedDevice::show (console, json, "device", flash.getDevice(), versionAsked, version);
}

void SideBySideOutput::writing (const DeviceFlash& flash)
{
    // Without a writer in the map, later progress() calls for this device do nothing.
    if (! json && ! plainProgress)
        return;

    auto& writer = progressOf[&flash];
    // The terminal style is ruled out by passing false: redrawing one line in place would mix up
    // devices that report in turn. A repeated writing() replaces the old writer and starts the
    // figures afresh.
    writer = std::make_unique<ProgressWriter> (console.output(), ProgressWriter::styleFor (json, false));
    writer->start (flash.getTotalBytes(), { flash.getPath(), flash.getDevice().serial, true, true });
}

void SideBySideOutput::progress (const DeviceFlash& flash, juce::int64 bytesDone)
{
    // Uses find because operator[] would insert a null writer for a device that has none, and the
    // call would then dereference it.
    const auto writer = progressOf.find (&flash);

    if (writer != progressOf.end())
        writer->second->update (bytesDone);
}

void SideBySideOutput::finishing (const DeviceFlash& flash, int secondsLeft)
{
    // JSON gets a record for every call, so a reader can follow the countdown; plain output below
    // gets one line.
    if (json)
        return console.record (recordOf ("finishing", flash).integer ("seconds_left", secondsLeft));

    // The first call inserts false, prints, and leaves true behind, so later calls stay silent
    // until ended() erases the entry. The seconds shown are therefore those of the first call.
    if (! std::exchange (finishingShown[&flash], true))
        console.line (Console::printable (flash.getPath()) + "  "
                      + ConsoleLanguage::text ("cli.flash.finishing", { { "seconds", juce::String (secondsLeft) } }));
}

void SideBySideOutput::verifying (const DeviceFlash& flash, const juce::String& expectedVersion) const
{
    if (json)
        console.record (recordOf ("verifying", flash).text ("expected_version", expectedVersion));
    else
        console.line (Console::printable (flash.getPath()) + "  "
                      + ConsoleLanguage::text ("cli.all.checking", { { "version", Console::printable (expectedVersion) } }));
}

void SideBySideOutput::ended (const DeviceFlash& flash)
{
    // The keys are addresses, so a later DeviceFlash at the same address would otherwise inherit
    // this state and its finishing line would be suppressed. The writer needs no finish(), which
    // acts only in terminal style.
    progressOf.erase (&flash);
    finishingShown.erase (&flash);

    if (json)
    {
        // The record is written for failures as well as successes, with the signature fields added
        // last.
        auto record = recordOf ("result", flash);
        record.text ("port", flash.getDevice().port)
                                                  .text ("checked_device", flash.getVerdict().checkedPath)
                                                  .text ("result", flash.getVerdict().name)
                                                  .integer ("exit_code", toInt (flash.getExitCode()))
                                                  .text ("version_before", flash.getVersionBefore())
                                                  .text ("version_after", flash.getVersionAfter())
                                                  .integer ("bytes_done", flash.getBytesDone())
                                                  .integer ("bytes_total", flash.getTotalBytes())
                                                  .text ("message", VerdictSentence::of (flash.getOutcome(), flash.getImage()));
        console.record (ImageSignatureOutput::addTo (record, flash.getImage()));
    }
    else if (flash.getExitCode() == ExitCode::success)
    {
        console.line (Console::printable (flash.getPath()) + "  " + VerdictSentence::of (flash.getOutcome(), flash.getImage()));
    }

    // Applies in both modes: a failed device in JSON mode gives its record and also this sentence
    // through console.error.
    if (flash.getExitCode() != ExitCode::success)
        console.error (VerdictSentence::of (flash.getOutcome(), flash.getImage()));
}
