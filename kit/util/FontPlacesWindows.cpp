#include "kit/util/FontPlaces.h"

namespace juce
{

namespace
{
    File windowsFontsFolder()
    {
        return File::getSpecialLocation (File::windowsSystemDirectory).getSiblingFile ("Fonts");
    }
}

Array<File> FontPlaces::knownChineseFontFiles()
{
    Array<File> files;

    // SimSun itself, then Microsoft YaHei, which every Windows since 7 has.
    for (auto* name : { "simsun.ttc", "msyh.ttc", "msyh.ttf", "simhei.ttf" })
        if (const auto file = windowsFontsFolder().getChildFile (name); file.existsAsFile())
            files.add (file);

    return files;
}

Array<File> FontPlaces::fontFolders()
{
    const auto localAppData = SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    Array<File> folders { windowsFontsFolder() };

    if (File::isAbsolutePath (localAppData))
        folders.add (File (localAppData).getChildFile ("Microsoft").getChildFile ("Windows").getChildFile ("Fonts"));

    return folders;
}

StringArray FontPlaces::preferredFileNames()
{
    return { "simsun", "msyh", "simhei", "wqy-microhei", "NotoSansCJK" };
}

} // namespace juce
