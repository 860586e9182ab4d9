/*
 * Finds the connected HID devices an image fits and tells the listener how each search ended.
 * search() collects the fitting units, picks the target, checks that it may be opened and, if
 * wanted, has its version asked on the background queue; that answer comes back through
 * versionAnswered(). Both routes finish in ended(), which stores the result before telling it. The
 * generation number ties an answer to its own search, while the scheduled, running and again flags
 * fold repeated requests into one later run.
 */
#include "update/DeviceSearch.h"

#include "device/KnownDevices.h"
#include "device/NodeAccess.h"
#include "update/UnitIdentity.h"

#include <algorithm>

DeviceSearch::DeviceSearch()
    : accessCheck (mayOpenDeviceNode)
{
}

DeviceSearch::~DeviceSearch()
{
    // Answers already posted find the search gone.
    masterReference.clear();
}

juce::Array<HidDeviceDescription> DeviceSearch::findFitting()
{
    juce::Array<HidDeviceDescription> matches;

    const auto addDevices = [&] (juce::uint16 vendorId, juce::uint16 productId, const juce::String& manufacturer, const juce::String& product)
    {
        const auto& table = hidDevice.findDevices (vendorId, productId, manufacturer, product);

        for (juce::HashMap<juce::String, HidDeviceDescription>::Iterator i (table); i.next();)
            matches.add (i.getValue());
    };

    const auto sortByPath = [&]
    {
        // A HashMap iterates in the order of its hash slots, so without this sort the first match
        // could differ from one search to the next.
        std::sort (matches.begin(), matches.end(), [] (const auto& a, const auto& b) { return a.path < b.path; });
        return UnitIdentity::unitsAmong (matches);
    };

    if (searchedImage != nullptr)
    {
        const auto& header = searchedImage->getHeader();

        // With either id zero the default pairs are tried; with both set they are not, even when
        // nothing fits.
        if (header.vendorId != 0 && header.productId != 0)
        {
            addDevices (header.vendorId, header.productId, header.manufacturer, header.product);
            return sortByPath();
        }
    }

    for (auto [vendorId, productId] : defaultDevicePairs)
    {
        addDevices (vendorId, productId, {}, {});

        if (! matches.isEmpty())
            break;
    }

    return sortByPath();
}

void DeviceSearch::scheduleSearch()
{
    if (scheduled)
        return;

    // Searching now would raise the generation and lose the answer on its way, so the request
    // waits for versionAnswered().
    if (running)
    {
        again = true;
        return;
    }

    scheduled = true;
    juce::Timer::callAfterDelay (1, [weak = self]
    {
        if (auto* s = weak.get())
        {
            // Cleared before the search, so that a listener told during it can schedule another.
            s->scheduled = false;
            s->search();
        }
    });
}

bool DeviceSearch::targetAmong (const juce::Array<HidDeviceDescription>& matches, HidDeviceDescription& target) const
{
    for (auto& match : matches)
    {
        // A set chosenBy decides alone: chosenPath is then not looked at.
        const bool chosen = chosenBy ? chosenBy (match) : (chosenPath.isEmpty() || match.path == chosenPath);

        if (chosen)
        {
            target = match;
            return true;
        }
    }

    return false;
}

bool DeviceSearch::findTarget (HidDeviceDescription& target)
{
    return targetAmong (findFitting(), target);
}

void DeviceSearch::setPaused (bool shouldPause)
{
    paused = shouldPause;

    if (! paused && std::exchange (dueAfterPause, false))
        scheduleSearch();
}

void DeviceSearch::search()
{
    if (paused)
    {
        dueAfterPause = true;
        return;
    }

    // This search answers every request made so far.
    const auto thisSearch = ++generation;
    // A replaced search's answer returns early from versionAnswered() and never clears this flag,
    // so it is cleared here.
    running = false;
    again = false;

    Result found;
    found.matches = findFitting();

    if (targetAmong (found.matches, found.device))
        found.kind = Result::Kind::found;

    if (found.kind != Result::Kind::found)
    {
        found.kind = Result::Kind::none;
        return ended (std::move (found));
    }

    if (! accessCheck (found.device.path))
    {
        found.kind = Result::Kind::noAccess;
        return ended (std::move (found));
    }

    if (! askVersion)
        return ended (std::move (found));

    running = true;
    found.versionAsked = true;

    askVersionOf (found.device, [weak = self, thisSearch, found] (const juce::String& version)
    {
        if (auto* s = weak.get())
        {
            auto answered = found;
            answered.version = version;
            s->versionAnswered (thisSearch, std::move (answered));
        }
    });
}

void DeviceSearch::versionAnswered (int searchGeneration, Result answered)
{
    // If search 3 asked and search 4 has begun since, the answer to 3 stops here and leaves
    // running and again to search 4.
    if (searchGeneration != generation)
        return;

    running = false;
    ended (std::move (answered));

    if (std::exchange (again, false))
        scheduleSearch();
}

void DeviceSearch::ended (Result found)
{
    result = std::move (found);

    if (listener != nullptr)
        listener->searchEnded (result);
}

void DeviceSearch::askVersionOf (const HidDeviceDescription& device, std::function<void (const juce::String&)> answered)
{
    // The path is copied because the job may outlive `device`; the weak reference is tested only
    // on the message thread, where the search lives.
    queries.add ([weak = self, path = device.path, answered = std::move (answered)]
    {
        const auto version = HidDevice::queryVersionAt (path);

        juce::MessageManager::callAsync ([weak, version, answered]
        {
            if (weak.get() != nullptr)
                answered (version);
        });
    });
}
