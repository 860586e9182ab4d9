/*
 * Builds the Linux paths from fixed places under /etc and from the environment, without checking
 * that they exist.
 */
#include "trust/TrustedKeyFolders.h"

#include <cstdlib>

namespace
{

juce::File userConfigFolder()
{
    // A relative path in the variable does not count: the user's folder under HOME is used then.
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");

    // An empty value fails here too: its first character is the terminator, not '/'.
    if (configHome != nullptr && configHome[0] == '/')
        return juce::File (juce::String::fromUTF8 (configHome));

    const auto* home = std::getenv ("HOME");
    const auto homeFolder = home != nullptr && home[0] == '/' ? juce::File (juce::String::fromUTF8 (home))
                                                             : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return homeFolder.getChildFile (".config");
}

} // namespace

juce::File TrustedKeyFolders::system()
{
    return juce::File ("/etc/device-updater/trusted-keys");
}

std::vector<juce::File> TrustedKeyFolders::standard()
{
    // With XDG_CONFIG_HOME=/x the second entry is /x/device-updater/trusted-keys.
    return { system(), userConfigFolder().getChildFile ("device-updater").getChildFile ("trusted-keys") };
}

juce::File TrustedKeyFolders::systemPolicyFile()
{
    return juce::File ("/etc/device-updater/policy");
}
