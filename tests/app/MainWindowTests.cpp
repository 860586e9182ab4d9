/*
 * Checks the order of destruction inside the main window: a listener put on the screen records, at
 * the moment the screen is deleted, whether its parent is still a complete MainWindow.
 */
#include "app/MainWindow.h"
#include "kit/TemporaryHome.h"
#include "ui/MainContentComponent.h"

#include <gtest/gtest.h>

namespace
{
/// Notes whether the screen, when deleted, still has the whole main window (and so its
/// settings) around it.
struct ScreenDeletionWatcher final : juce::ComponentListener
{
    void componentBeingDeleted (juce::Component& screen) override
    {
        deleted = true;
        // Once MainWindow's own destructor has finished, the object counts only as its base class
        // and this cast gives null.
        insideWholeWindow = dynamic_cast<VEKDFUUpdaterApplication::MainWindow*> (screen.getParentComponent()) != nullptr;
    }

    bool deleted = false;
    bool insideWholeWindow = false;
};
} // namespace

TEST (MainWindow, TheScreenIsDeletedBeforeTheSettingsItPointsAt)
{
    TemporaryHome home;
    // Declared before the window, so it is still alive when the window's end calls it.
    ScreenDeletionWatcher watcher;

    {
        VEKDFUUpdaterApplication::MainWindow window ("Device Updater");
        window.getScreen().addComponentListener (&watcher);
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);

    ASSERT_TRUE (watcher.deleted);
    EXPECT_TRUE (watcher.insideWholeWindow)
        << "the screen outlived the window's own part, where the settings live";
}
