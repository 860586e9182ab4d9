#include "kit/util/FontPlaces.h"

namespace juce
{

Array<File> FontPlaces::knownChineseFontFiles()
{
    Array<File> files;

    for (auto* path : { "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                        "/usr/share/fonts/truetype/arphic/uming.ttc" })
        if (File (path).existsAsFile())
            files.add (File (path));

    return files;
}

Array<File> FontPlaces::fontFolders()
{
    const auto home = File::getSpecialLocation (File::userHomeDirectory);

    return { File ("/usr/share/fonts"), File ("/usr/local/share/fonts"),
             home.getChildFile (".fonts"), home.getChildFile (".local/share/fonts") };
}

StringArray FontPlaces::preferredFileNames()
{
    return { "wqy-microhei", "NotoSansCJK-Regular", "wqy-zenhei", "uming" };
}

} // namespace juce
