#pragma once

#include "cli/ExitCode.h"
#include "update/UpdateSession.h"

class Console;

/// One device's update as the console program runs it: starts the session's update of one
/// device, follows it through the writing, the device's finishing time and the version check,
/// and ends with an exit code and a sentence that says what happened and what to do.
///
/// The session must have the image open and this device chosen (UpdateSession::chooseDevice),
/// and its search must have ended, so that the device's version is known when it was asked.
/// Writes nothing itself: the listener shows what it is told. Message thread only.
class DeviceFlash final : private UpdateSession::Listener
{
public:
    enum class Phase { ready, writing, finishing, verifying, ended };

    struct Options
    {
        bool allowOlder = false;   ///< write an image older than the device's firmware
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void flashWriting (DeviceFlash&)                             {}
        virtual void flashProgress (DeviceFlash&, juce::int64 bytesDone)     { juce::ignoreUnused (bytesDone); }
        /// Every second of the device's finishing time, the first one included.
        virtual void flashFinishing (DeviceFlash&, int secondsLeft)          { juce::ignoreUnused (secondsLeft); }
        virtual void flashVerifying (DeviceFlash&)                           {}
        /// getExitCode and getSentence hold the verdict. The listener may destroy the flash.
        virtual void flashEnded (DeviceFlash&) = 0;
    };

    /// `session` and `listener` must outlive this object.
    DeviceFlash (UpdateSession& session, const HidDeviceDescription& device, Options, Listener& listener);
    ~DeviceFlash() override;

    /// Checks the image's version against the device's and this user's access, then starts the
    /// update; a refusal ends the flash at once (flashEnded is called before this returns).
    void start();

    /// Ends the flash as soon as it can: before the writing at once, during the writing and the
    /// finishing time by stopping the transfer (which ends it as interrupted), during the version
    /// check at once. The writing's warning before a stop is the caller's.
    void stop();

    Phase getPhase() const noexcept                             { return phase; }
    bool hasEnded() const noexcept                              { return phase == Phase::ended; }
    ExitCode getExitCode() const noexcept                       { return exitCode; }
    const juce::String& getSentence() const noexcept            { return sentence; }

    const HidDeviceDescription& getDevice() const noexcept      { return device; }
    const juce::String& getPath() const noexcept                { return device.path; }

    /// The version the device reported in the search before the update ("" when it was not
    /// asked or gave none); taken when start() is called.
    const juce::String& getVersionBefore() const noexcept      { return versionBefore; }

    /// The version it reported in the check after the update ("" when there was no answer).
    juce::String getVersionAfter() const;

    juce::int64 getBytesDone() const noexcept                   { return bytesDone; }
    juce::int64 getTotalBytes() const noexcept                  { return totalBytes; }

    /// From start() to the verdict (so far, while it runs).
    double getSeconds() const;

    /// Shows a device that is about to be written as `list` shows it (a line that begins with
    /// `event`, or a record of that event), with the version it gave in the search when it was
    /// asked (`status`, "(no answer)" when it gave none).
    static void showDevice (const Console&, bool json, const juce::String& event, const HidDeviceDescription&,
                            const UpdateSession::DeviceStatus& status);

private:
    void stepShown (int step) override;
    void progressChanged (float percent) override;
    void verificationChanged (UpdateSession::Verification) override;

    void showFinishing();
    void showVerifying();
    void succeeded();
    void failedWith (UpdateSession::Failure);
    void end (ExitCode, const juce::String& endSentence);

    UpdateSession& session;
    const HidDeviceDescription device;
    const Options options;
    Listener& listener;
    const juce::int64 totalBytes;

    Phase phase = Phase::ready;
    ExitCode exitCode = ExitCode::success;
    juce::String sentence;
    juce::String versionBefore;
    juce::int64 bytesDone = 0;
    bool stopAsked = false;
    double startedAt = 0;
    double endedAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFlash)
};
