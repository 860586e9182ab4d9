#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace testsupport
{

/// Points XDG_RUNTIME_DIR at a fresh folder of this test process for its whole run, and
/// removes it at the end. Device locks and the single-instance socket live there: test
/// processes that run side by side never see each other's, and the console programs a test
/// starts share the test's.
class PrivateRuntimeFolder final
{
public:
    PrivateRuntimeFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("device-updater-tests-runtime", {}, false))
    {
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        ::setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateRuntimeFolder()    { folder.deleteRecursively(); }

private:
    juce::File folder;
};

} // namespace testsupport
