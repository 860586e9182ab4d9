#pragma once

#include <juce_core/juce_core.h>

/** Where the system keeps its fonts, for the search of a typeface that draws Chinese.

    Linux (FontPlacesLinux.cpp): the CJK fonts of Debian and its relatives, and the system's
    and the user's font folders. Windows (FontPlacesWindows.cpp): the Chinese fonts that
    Windows ships, and the Windows fonts folder and the user's own one.
*/
struct FontPlaces
{
    /// The usual files of Chinese-capable fonts, best first; looked at before any folder is
    /// searched. Files that do not exist are left out.
    static juce::Array<juce::File> knownChineseFontFiles();

    /// The folders to search, with their subfolders, for font files.
    static juce::Array<juce::File> fontFolders();

    /// Parts of the file names of well-known Chinese-capable fonts, best first: files found in
    /// the folders are ranked by them, so the choice does not depend on directory order.
    static juce::StringArray preferredFileNames();
};
