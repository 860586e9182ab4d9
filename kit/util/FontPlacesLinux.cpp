/*
 * Names the Linux font files and folders to look in for a typeface that draws Chinese; the paths
 * are fixed except for two under the user's home.
 */
#include "kit/util/FontPlaces.h"

juce::Array<juce::File> FontPlaces::knownChineseFontFiles()
{
    juce::Array<juce::File> files;

    // The order is the preference, and the files keep it in the result. preferredFileNames follows
    // the same order, so both ways of searching favour the same fonts.
    for (auto* path : { "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                        "/usr/share/fonts/truetype/arphic/uming.ttc" })
        if (juce::File (path).existsAsFile())
            files.add (juce::File (path));

    return files;
}

juce::Array<juce::File> FontPlaces::fontFolders()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Not checked for existence, so a caller may get folders that are not there.
    return { juce::File ("/usr/share/fonts"), juce::File ("/usr/local/share/fonts"),
             home.getChildFile (".fonts"), home.getChildFile (".local/share/fonts") };
}

juce::StringArray FontPlaces::preferredFileNames()
{
    return { "wqy-microhei", "NotoSansCJK-Regular", "wqy-zenhei", "uming" };
}
