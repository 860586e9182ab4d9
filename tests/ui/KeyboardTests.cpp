// The updater screen from the keyboard alone: the first focus, the order of Tab and
// Shift+Tab, and Space and Return on the focused button, as the window's own keys reach it
// (through its peer, as a key of the X server does).

#include "ui/ScreenTestSupport.h"

namespace
{
// Sends keys through the window's peer and names the component that has the focus, so that a
// failed check prints a readable name. openScreen() must have run before either method, as both
// use the window or the screen.
class ScreenKeyboard : public ScreenFixture
{
protected:
    bool press (const juce::KeyPress& key)      { return window->getPeer()->handleKeyPress (key); }

    juce::String focusedName() const
    {
        // This is null when no component has the focus, which is reported as "nothing" below.
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const std::pair<const juce::Component*, const char*> names[] = {
            { &screen->getSelectFileButton(), "Select File..." }, { &screen->getStartUpdateButton(), "Start Update" },
            { &screen->getRefreshButton(), "Refresh" },            { &screen->getLanguageButton(), "language" },
            { &screen->getDeviceCombo(), "device list" },          { &screen->getInfoEditor(), "description" },
        };

        // A focused child counts as the component it belongs to, since a compound control may give
        // the focus to a part inside it.
        for (auto [component, name] : names)
            if (focused == component || (focused != nullptr && component->isParentOf (focused)))
                return name;

        return focused == nullptr ? "nothing" : "something else";
    }
};
} // namespace

TEST_F (ScreenKeyboard, TabGoesRoundTheButtonsInTheirOrderFromTheFirstOne)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    hidsim::addDevice (deviceFor (image));
    openScreen();
    screen->fileChosen (writeImage (image));
    settleSearch();
    // Tab passes over a disabled button, so without a matching device and image "Start Update"
    // would be missing from the order checked below.
    ASSERT_TRUE (screen->getStartUpdateButton().isEnabled());

    screen->giveFirstFocus();
    EXPECT_EQ (focusedName(), "Select File...");

    // Five Tabs make a full round: the last entry is the button the focus started from, which
    // proves that the order wraps.
    const juce::StringArray order { "Start Update", "Refresh", "language", "description", "Select File..." };

    for (auto& expected : order)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_EQ (focusedName(), expected);
    }

    // Backwards, from Select File... round to the language button.
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focusedName(), "description");
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focusedName(), "language");
}

TEST_F (ScreenKeyboard, ADisabledButtonIsPassedOver)
{
    // Without an image Start Update stays disabled, so one Tab from "Select File..." must land on
    // "Refresh", the button after it.
    openScreen();
    ASSERT_FALSE (screen->getStartUpdateButton().isEnabled()) << "no image, no device";

    screen->giveFirstFocus();
    EXPECT_EQ (focusedName(), "Select File...");
    press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (focusedName(), "Refresh");
}

TEST_F (ScreenKeyboard, SpaceAndReturnPressTheFocusedButton)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);

    struct Case { const char* what; juce::KeyPress key; };
    const Case cases[] = {
        { "Space",  juce::KeyPress (juce::KeyPress::spaceKey) },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each key gets a newly added device and a new screen, so the reports compared at the end
        // come from this round's update alone.
        hidsim::reset();
        hidsim::addDevice (device);
        openScreen();
        screen->fileChosen (writeImage (image));
        settleSearch();
        // The screen must be ready first: a disabled Start Update button could not take the focus
        // further down.
        ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

        // The language button: its menu opens (a button's click comes as a message).
        screen->getLanguageButton().grabKeyboardFocus();
        ASSERT_EQ (focusedName(), "language");
        EXPECT_TRUE (press (c.key));
        pumpFor (50);
        // dismissAllActiveMenus returns true only if a menu was open, so this one call both proves
        // that the key worked and closes the menu.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the key did not press the language button";
        // Lets the closing of the menu be handled before the focus moves to the next button.
        pumpFor (50);

        // Start Update: the firmware is written.
        screen->getStartUpdateButton().grabKeyboardFocus();
        ASSERT_EQ (focusedName(), "Start Update");
        EXPECT_TRUE (press (c.key));
        // The transfer goes on while messages are handled, so the loop has to run until the step
        // says finished; only then is the list of reports complete.
        ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
        EXPECT_EQ (dataReports (device.path), expectedReports (image));
        dismissAlerts();
        // The window goes first, as it shows the screen without owning it and would otherwise be
        // left with a pointer to a deleted component.
        window = nullptr;
        screen = nullptr;
    }
}
