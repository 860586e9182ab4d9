#include "device/NodeAccess.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace
{
    const char* const ruleFileName = "70-device-updater.rules";

    /// The folders udev reads rules from (it reads none under /usr/local).
    const char* const ruleFolders[] = { "etc/udev/rules.d", "run/udev/rules.d", "usr/lib/udev/rules.d", "lib/udev/rules.d" };

    /// This process's groups, the primary one first when the supplementary list leaves it out.
    std::vector<gid_t> processGroups()
    {
        const auto count = ::getgroups (0, nullptr);
        std::vector<gid_t> groups (static_cast<size_t> (juce::jmax (0, count)));

        if (count > 0 && ::getgroups (count, groups.data()) < 0)
            groups.clear();

        if (std::find (groups.begin(), groups.end(), ::getgid()) == groups.end())
            groups.insert (groups.begin(), ::getgid());

        return groups;
    }

    bool ruleInstalled (const juce::File& root)
    {
        for (auto* folder : ruleFolders)
            if (root.getChildFile (folder).getChildFile (ruleFileName).existsAsFile())
                return true;

        return false;
    }

    /// udev's record of the character device tags it "uaccess" ("G:" every tag, "Q:" the current ones).
    bool taggedForSession (const juce::String& path, const juce::File& root)
    {
        struct stat info {};

        if (::stat (path.toRawUTF8(), &info) != 0)
            return false;

        const auto record = root.getChildFile ("run/udev/data")
                                .getChildFile ("c" + juce::String (major (info.st_rdev)) + ":" + juce::String (minor (info.st_rdev)));
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        return lines.contains ("G:uaccess") || lines.contains ("Q:uaccess");
    }

    /// The group database lists this user in the access group, which a new login would give it,
    /// while this process does not have it.
    bool addedToAccessGroupSinceLogin()
    {
        const auto* group = ::getgrnam (deviceAccessGroup);

        if (group == nullptr)
            return false;

        const auto groups = processGroups();

        if (std::find (groups.begin(), groups.end(), group->gr_gid) != groups.end())
            return false;

        const auto name = juce::SystemStats::getLogonName();

        for (auto** member = group->gr_mem; member != nullptr && *member != nullptr; ++member)
            if (name == *member)
                return true;

        return false;
    }
}

bool mayOpenDeviceNode (const juce::String& path)
{
    if (! path.startsWith ("/dev/"))
        return true;

    return ::access (path.toRawUTF8(), R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

juce::String userGroupNames()
{
    juce::StringArray names;

    for (auto gid : processGroups())
    {
        const auto* entry = ::getgrgid (gid);
        names.addIfNotAlreadyThere (entry != nullptr ? juce::String (entry->gr_name) : juce::String ((juce::int64) gid));
    }

    return names.joinIntoString (", ");
}

NodeAccessProblem nodeAccessProblem (const juce::String& path, const juce::File& systemRoot)
{
    // A tagged node is handed to the user of the active local session and to the access group.
    if (taggedForSession (path, systemRoot))
        return addedToAccessGroupSinceLogin() ? NodeAccessProblem::loginAgain : NodeAccessProblem::noLocalSession;

    return ruleInstalled (systemRoot) ? NodeAccessProblem::ruleNotApplied : NodeAccessProblem::ruleMissing;
}
