/*
 * Swaps HOME for a fresh folder and, on destruction, restores the old value before deleting that
 * folder. A HOME that was not set leaves no entry in saved, which is how the destructor knows to
 * unset it.
 */
#include "kit/TemporaryHome.h"

#include "FreshFolder.h"

#include <cstdlib>

TemporaryHome::TemporaryHome()
    : folder (testsupport::makeFreshFolder ("DeviceUpdaterHome"))
{
    if (const auto* old = std::getenv ("HOME"))
        saved.set ("HOME", old);

    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (saved.containsKey ("HOME"))
        ::setenv ("HOME", saved["HOME"].toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    folder.deleteRecursively();
}

juce::File TemporaryHome::getDocuments() const        { return folder.getChildFile ("Documents"); }
juce::File TemporaryHome::getApplicationData() const  { return folder.getChildFile (".config"); }
