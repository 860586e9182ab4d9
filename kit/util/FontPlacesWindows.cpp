/*
 * Names the Windows font files and folders to look in for a typeface that draws Chinese, starting
 * from the system's own Fonts folder.
 */
#include "kit/util/FontPlaces.h"

namespace
{
    juce::File windowsFontsFolder()
    {
        // Fonts lies beside the system directory: C:\Windows\System32 leads to C:\Windows\Fonts.
        return juce::File::getSpecialLocation (juce::File::windowsSystemDirectory).getSiblingFile ("Fonts");
    }
}

juce::Array<juce::File> FontPlaces::knownChineseFontFiles()
{
    juce::Array<juce::File> files;

    // SimSun itself, then Microsoft YaHei, which every Windows since 7 has.
    for (auto* name : { "simsun.ttc", "msyh.ttc", "msyh.ttf", "simhei.ttf" })
        if (const auto file = windowsFontsFolder().getChildFile (name); file.existsAsFile())
            files.add (file);

    return files;
}

juce::Array<juce::File> FontPlaces::fontFolders()
{
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    juce::Array<juce::File> folders { windowsFontsFolder() };

    // An unset variable gives an empty string, which is no absolute path, so the user's folder is
    // then left out.
    if (juce::File::isAbsolutePath (localAppData))
        folders.add (juce::File (localAppData).getChildFile ("Microsoft").getChildFile ("Windows").getChildFile ("Fonts"));

    return folders;
}

juce::StringArray FontPlaces::preferredFileNames()
{
    // The last two are not among the known files above, so they can be found only through the
    // folder search.
    return { "simsun", "msyh", "simhei", "wqy-microhei", "NotoSansCJK" };
}
