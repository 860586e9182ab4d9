/*
 * Opens the station window only after the profile, its keys, the image and the log have been
 * checked in that order; the first refusal sets the problem text and returns null. The constructor
 * then builds the content on the checked image. Closing goes through the session, which runs the
 * caller's callback once no update is running.
 */
#include "ui/station/StationWindow.h"

#include "app/LanguageSettings.h"
#include "station/StationLog.h"
#include "ui/ImageDescription.h"
#include "ui/SignatureDescription.h"
#include "ui/station/StationComponent.h"
#include "update/ImageTrust.h"

namespace
{

juce::String translatedWith (const char* key, const juce::String& file, const juce::String& detail = {})
{
    return juce::translate (key).replace ("{file}", file).replace ("{problem}", detail);
}

/// Why the profile's image cannot be written, in the current language; empty when it can.
juce::String whyNotWritable (const FirmwareImage& image, const juce::String& path)
{
    // The checks go from the file to its contents to its signature, so a missing file is reported
    // as missing and not as an invalid image.
    if (image.getFileProblem() == RegularFile::Reason::missing)
        return translatedWith ("station.refused.missingImage", path);

    if (image.getFileProblem() == RegularFile::Reason::cannotOpen)
        return translatedWith ("station.refused.unreadableImage", path);

    if (! image.isValid())
        return translatedWith ("station.refused.notImage", path);

    if (! image.isComplete())
        return translatedWith ("station.refused.incomplete", path) + "\n\n" + ImageDescription::of (image).trim();

    if (! image.isWritable())
        return translatedWith ("station.refused.image", path) + "\n\n" + SignatureDescription::advice (image).trim();

    return {};
}

} // namespace

std::unique_ptr<StationWindow> StationWindow::open (const juce::File& profileFile, std::function<void()> closed, juce::String& problem)
{
    // The user's language, as the main window keeps it, in force before the first text (a
    // refusal's alert among them); the catalogue stays installed.
    LanguageSettings settings ("VEK_ODM/USB_HID_Updater", "config.cfg");
    settings.addBuiltInLanguages();
    settings.setLanguage (settings.getLanguageKey());

    const auto loaded = StationProfile::load (profileFile);

    if (! loaded.profile.has_value())
    {
        problem = loaded.translatedProblem();
        return nullptr;
    }

    const auto& profile = *loaded.profile;
    const auto trust = ImageTrust::standard (profile.trustedKeys, profile.requireSignature);

    for (auto& keyProblem : trust->keys.problems())
    {
        // Only a key file the user named refuses the station; problems with other keys are passed
        // over here.
        if (keyProblem.namedByUser)
        {
            problem = juce::translate ("signature.keyProblem").replace ("{file}", keyProblem.file.getFullPathName());
            return nullptr;
        }
    }

    auto image = std::make_unique<FirmwareImage>();
    const auto path = profile.image.getFullPathName();
    // Set before open(), so that the profile's keys and signature rule are in place when the file
    // is opened.
    image->setTrust (trust);
    image->open (path);

    // Assigned in every case, so a text left in the caller's string is cleared when the image is
    // accepted.
    problem = whyNotWritable (*image, path);

    if (problem.isNotEmpty())
        return nullptr;

    if (profile.log.has_value())
    {
        // A trial opening, so that an unusable log refuses the station before a window appears.
        // The probe ends with this block, before the constructor opens its own log.
        StationLog probe (*profile.log);

        if (const auto opened = probe.open(); opened.failed())
        {
            problem = translatedWith ("station.refused.log", profile.log->getFullPathName(), opened.getErrorMessage());
            return nullptr;
        }
    }

    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<StationWindow> (new StationWindow (std::move (image), profile, std::move (closed)));
}

StationWindow::StationWindow (std::unique_ptr<FirmwareImage> checked, const StationProfile& profile, std::function<void()> onClosed)
    : juce::DocumentWindow ("Device Updater", juce::Colour (0xff20242b), juce::DocumentWindow::closeButton, true),
      image (std::move (checked)),
      closed (std::move (onClosed))
{
    setName (juce::translate ("station.title"));

    std::optional<StationLog> log;

    if (profile.log.has_value())
    {
        log.emplace (*profile.log);
        log->open();   // checked in open(); a failure later is shown with the result it lost
    }

    content = new StationComponent (*image, profile, std::move (log));
    setUsingNativeTitleBar (true);
    setContentOwned (content, true);
    setResizable (true, false);
    setResizeLimits (StationComponent::minTileWidth + 40, StationComponent::minTileHeight + 120, 9999, 9999);

    // Room for 32 tiles on a 1920 x 1080 screen; fewer fill a smaller window.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto room = screen != nullptr ? screen->userArea : juce::Rectangle<int> (0, 0, 1280, 800);
    // Leaves a margin on small screens: a user area of 1024 x 768 gives a window of 984 x 708,
    // while a large one stops at 1280 x 800.
    centreWithSize (juce::jmin (room.getWidth() - 40, 1280), juce::jmin (room.getHeight() - 60, 800));
    setVisible (true);
}

StationWindow::~StationWindow()
{
    // The content refers to the image, and members are destroyed before the base class that owns
    // the content. Deleting it here keeps the image alive for as long as the content uses it.
    clearContentComponent();
    content = nullptr;
}

void StationWindow::closeButtonPressed()
{
    close();
}

void StationWindow::close()
{
    // A second request while updates are still ending does nothing, so the callback is handed to
    // the session once.
    if (closing)
        return;

    closing = true;
    content->showClosing (content->getSession().getRunningCount() > 0);
    // Must stay the last step: with no update running, the callback runs inside this call, so the
    // closing notice has to be shown before it and nothing may follow.
    content->getSession().endWhenDone ([this] { closed(); });
}
