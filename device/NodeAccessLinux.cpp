#include "device/NodeAccess.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <unistd.h>
#include <vector>

bool mayOpenDeviceNode (const juce::String& path)
{
    if (! path.startsWith ("/dev/"))
        return true;

    return ::access (path.toRawUTF8(), R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

juce::String userGroupNames()
{
    const auto count = ::getgroups (0, nullptr);
    std::vector<gid_t> groups (static_cast<size_t> (juce::jmax (0, count)));

    if (count > 0 && ::getgroups (count, groups.data()) < 0)
        groups.clear();

    // The primary group, when the supplementary list leaves it out.
    if (std::find (groups.begin(), groups.end(), ::getgid()) == groups.end())
        groups.insert (groups.begin(), ::getgid());

    juce::StringArray names;

    for (auto gid : groups)
    {
        const auto* entry = ::getgrgid (gid);
        names.addIfNotAlreadyThere (entry != nullptr ? juce::String (entry->gr_name) : juce::String ((juce::int64) gid));
    }

    return names.joinIntoString (", ");
}
