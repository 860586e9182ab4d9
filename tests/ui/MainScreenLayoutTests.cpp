/*
 * Checks the look of the updater screen as it starts, without putting it in a window: bounds,
 * child order, visibility, texts, fonts, colours and a few painted pixels. The fixture gives each
 * test a new screen with English texts. Positions are compared with layoutTable, whose rows join a
 * getter to a formula in the screen's width and height. Tests of positions set the size first,
 * which lays the children out at once, so no message loop has to run.
 */
#include <gtest/gtest.h>

#include "app/LanguageSettings.h"
#include "kit/TemporaryHome.h"
#include "ui/MainContentComponent.h"

namespace
{
// Owns the settings and the screen built on them. The screen is given a plain pointer to the
// settings, so they must be made before it and outlive it; the order of the members keeps this
// too, as the last one declared is destroyed first.
class MainScreenLayout : public testing::Test
{
protected:
    void SetUp() override
    {
        // The system language is supplied as a fixed "en-US", so the texts expected below do not
        // depend on the machine's locale.
        settings = std::make_unique<LanguageSettings> ("VEK_ODM/USB_HID_Updater", "config.cfg",
                                                       [] { return juce::String ("en-US"); });
        settings->addBuiltInLanguages();
        settings->setLanguage (settings->getLanguageKey());
        screen = std::make_unique<MainContentComponent> (settings.get());
    }

    void TearDown() override
    {
        // The screen goes while its settings and texts still exist. The mappings are shared by the
        // whole process, so they are cleared for the tests that follow.
        screen = nullptr;
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    TemporaryHome home;
    std::unique_ptr<LanguageSettings> settings;
    std::unique_ptr<MainContentComponent> screen;
};

// One row of the layout: the name printed on failure, how to get the child from a screen, and its
// bounds for a given size. Plain function pointers are enough because the lambdas capture nothing;
// the child is looked up at run time, as each test has its own screen.
struct ExpectedBounds
{
    const char* child;
    juce::Component& (*get) (MainContentComponent&);
    juce::Rectangle<int> (*bounds) (int w, int h);
};

// Terms with w or h tie a child to the right or bottom edge, plain numbers to the left or top. At
// 350 x 382 infoEditor is (0, 32, 350, 250) and ends at y = 282, where progressLabel begins (382 -
// 100). That label starts at x = -1 and is w + 2 wide, so its left and right edges lie just
// outside the screen.
const ExpectedBounds layoutTable[] = {
    { "infoEditor",        [] (MainContentComponent& s) -> juce::Component& { return s.getInfoEditor(); },        [] (int w, int h) { return juce::Rectangle<int> (0, 32, w, h - 132); } },
    { "deviceStatusLabel", [] (MainContentComponent& s) -> juce::Component& { return s.getDeviceStatusLabel(); }, [] (int w, int)   { return juce::Rectangle<int> (0, 0, w, 25); } },
    { "versionLabel",      [] (MainContentComponent& s) -> juce::Component& { return s.getVersionLabel(); },      [] (int w, int h) { return juce::Rectangle<int> (0, h - 24, w, 25); } },
    { "progressLabel",     [] (MainContentComponent& s) -> juce::Component& { return s.getProgressLabel(); },     [] (int w, int h) { return juce::Rectangle<int> (-1, h - 100, w + 2, 5); } },
    { "selectFileButton",  [] (MainContentComponent& s) -> juce::Component& { return s.getSelectFileButton(); },  [] (int, int h)   { return juce::Rectangle<int> (200, h - 46, 120, 33); } },
    { "pathEditor",        [] (MainContentComponent& s) -> juce::Component& { return s.getPathEditor(); },        [] (int, int)     { return juce::Rectangle<int> (40, 200, 256, 25); } },
    { "startUpdateButton", [] (MainContentComponent& s) -> juce::Component& { return s.getStartUpdateButton(); }, [] (int, int h)   { return juce::Rectangle<int> (40, h - 46, 120, 33); } },
    { "deviceLabel",       [] (MainContentComponent& s) -> juce::Component& { return s.getDeviceLabel(); },       [] (int, int)     { return juce::Rectangle<int> (0, 32, 44, 25); } },
    { "stepLabel",         [] (MainContentComponent& s) -> juce::Component& { return s.getStepLabel(); },         [] (int w, int h) { return juce::Rectangle<int> (0, h - 94, w, 42); } },
    { "languageButton",    [] (MainContentComponent& s) -> juce::Component& { return s.getLanguageButton(); },    [] (int w, int)   { return juce::Rectangle<int> (w - 78, 64, 70, 25); } },
    { "refreshButton",     [] (MainContentComponent& s) -> juce::Component& { return s.getRefreshButton(); },     [] (int w, int)   { return juce::Rectangle<int> (w - 78, 34, 70, 25); } },
    { "deviceCombo",       [] (MainContentComponent& s) -> juce::Component& { return s.getDeviceCombo(); },       [] (int w, int)   { return juce::Rectangle<int> (w - 302, 32, w - 134, 25); } },
};
} // namespace

TEST_F (MainScreenLayout, PlacesEveryChildByTheTable)
{
    // Two sizes are needed to tell a fixed offset from one that follows an edge: x = 272 and x = w
    // - 78 are the same at a width of 350, but at 700 the second gives 622.
    for (auto [w, h] : { std::pair { 350, 382 }, std::pair { 700, 900 } })
    {
        screen->setSize (w, h);
        for (auto& row : layoutTable)
            EXPECT_EQ (row.get (*screen).getBounds(), row.bounds (w, h)) << row.child << " at " << w << "x" << h;
    }
}

TEST_F (MainScreenLayout, MinimumSizeLandmarks)
{
    // These numbers are written out and not taken from layoutTable, so a mistake made in both the
    // table and the screen still shows. They follow from the size: 32 + 250 = 282, 382 - 94 = 288,
    // 382 - 46 = 336, 382 - 24 = 358 and 350 - 78 = 272.
    screen->setSize (350, 382);
    EXPECT_EQ (screen->getInfoEditor().getBottom(), 282);
    EXPECT_EQ (screen->getStepLabel().getY(), 288);
    EXPECT_EQ (screen->getStartUpdateButton().getY(), 336);
    EXPECT_EQ (screen->getSelectFileButton().getY(), 336);
    EXPECT_EQ (screen->getVersionLabel().getY(), 358);
    EXPECT_EQ (screen->getRefreshButton().getPosition(), juce::Point<int> (272, 34));
    EXPECT_EQ (screen->getLanguageButton().getPosition(), juce::Point<int> (272, 64));
}

TEST_F (MainScreenLayout, ChildrenInCreationOrderWithTheirNames)
{
    // Later children are drawn over earlier ones. The description box comes first and the language
    // and refresh buttons after it, which keeps them visible and clickable where they overlap the
    // box.
    juce::Component* expected[] = {
        &screen->getInfoEditor(), &screen->getDeviceStatusLabel(), &screen->getVersionLabel(),
        &screen->getProgressLabel(), &screen->getSelectFileButton(), &screen->getPathEditor(),
        &screen->getStartUpdateButton(), &screen->getDeviceLabel(), &screen->getStepLabel(),
        &screen->getLanguageButton(), &screen->getRefreshButton(), &screen->getDeviceCombo(),
    };
    // Stops here if the number differs, as the loop below compares by index and would report every
    // child after a missing or added one.
    ASSERT_EQ (screen->getNumChildComponents(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (screen->getChildComponent (i), expected[i]) << "child " << i;

    EXPECT_EQ (screen->getInfoEditor().getName(), "new text editor");
    EXPECT_EQ (screen->getStepLabel().getName(), "new label");
    EXPECT_EQ (screen->getRefreshButton().getName(), "new button");
    EXPECT_EQ (screen->getDeviceCombo().getName(), "new combo box");
}

TEST_F (MainScreenLayout, HiddenChildrenStayHidden)
{
    // Laying the children out gives bounds to the hidden ones too, and that must not make them
    // visible. isVisible() reads a component's own flag, so it works although the screen is in no
    // window.
    screen->setSize (500, 500);
    EXPECT_FALSE (screen->getPathEditor().isVisible());
    EXPECT_FALSE (screen->getDeviceLabel().isVisible());
    EXPECT_FALSE (screen->getDeviceCombo().isVisible());
    EXPECT_TRUE (screen->getInfoEditor().isVisible());
    EXPECT_TRUE (screen->getStepLabel().isVisible());
}

TEST_F (MainScreenLayout, ShowsStepZeroAndTheStartTexts)
{
    // No size is set in this test: 350 x 350 is what the screen gives itself when it is built.
    EXPECT_EQ (screen->getWidth(), 350);
    EXPECT_EQ (screen->getHeight(), 350);
    EXPECT_EQ (screen->getStep(), (int) selectFile);
    EXPECT_TRUE (screen->isQuitAllowed());
    EXPECT_EQ (screen->getStepLabel().getText(), "1. Click the 'Select file' to select a firmware file.");
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_TRUE (screen->getSelectFileButton().isEnabled());
    EXPECT_TRUE (screen->getRefreshButton().isEnabled());
    EXPECT_TRUE (screen->getLanguageButton().isEnabled());
    EXPECT_EQ (screen->getSelectFileButton().getButtonText(), "Select File...");
    EXPECT_EQ (screen->getStartUpdateButton().getButtonText(), "Start Update");
    EXPECT_EQ (screen->getRefreshButton().getButtonText(), "Refresh");
    EXPECT_EQ (screen->getLanguageButton().getButtonText(), "English");
    EXPECT_EQ (screen->getVersionLabel().getText(), "v1.0.0");
    // This text is the progress value, not something to be read: the painting test below expects a
    // full bar for it.
    EXPECT_EQ (screen->getProgressLabel().getText(), "100");
    EXPECT_EQ (screen->getDeviceCombo().getTextWhenNoChoicesAvailable(), "(no devices)");
}

TEST_F (MainScreenLayout, FontsJustificationAndColours)
{
    auto& status = screen->getDeviceStatusLabel();
    EXPECT_FLOAT_EQ (status.getFont().getHeight(), 15.0f);
    EXPECT_EQ (status.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (screen->getVersionLabel().getFont().getHeight(), 11.0f);
    EXPECT_EQ (screen->getVersionLabel().getJustificationType(), juce::Justification::bottomRight);
    EXPECT_EQ (screen->getStepLabel().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (screen->getDeviceLabel().getJustificationType(), juce::Justification::centredRight);

    // The values are ARGB with alpha in the top byte, so 0x00000000 is fully transparent and
    // 0xff... opaque. 0xfffeffff is one step short of white in red, and plain white would fail. A
    // component can hold a colour under any id, which is why labels are asked for TextEditor
    // colours.
    const std::tuple<juce::Component*, int, juce::uint32> colours[] = {
        { &screen->getProgressLabel(), juce::Label::backgroundColourId, 0xfff0f0f0 },
        { &screen->getProgressLabel(), juce::Label::textColourId, 0xff20b5b4 },
        { &screen->getProgressLabel(), juce::TextEditor::highlightColourId, 0xfffc5252 },
        { &screen->getSelectFileButton(), juce::TextButton::buttonColourId, 0xff319cd8 },
        { &screen->getStartUpdateButton(), juce::TextButton::buttonColourId, 0xff21b5b5 },
        { &screen->getLanguageButton(), juce::TextButton::buttonColourId, 0xff21b5b5 },
        { &screen->getLanguageButton(), juce::TextButton::buttonOnColourId, 0xffffffff },
        { &screen->getLanguageButton(), juce::TextButton::textColourOffId, 0xfffeffff },
        { &screen->getRefreshButton(), juce::TextButton::buttonColourId, 0xff6495ed },
        { &screen->getStepLabel(), juce::TextEditor::backgroundColourId, 0x00000000 },
    };
    for (auto& [component, id, argb] : colours)
        EXPECT_EQ (component->findColour (id).getARGB(), argb) << component->getName() << " colour " << id;
}

TEST_F (MainScreenLayout, PaintsTheGreyBackgroundAndAFullBarAtStart)
{
    screen->setSize (350, 382);
    // The snapshot paints the component into an image directly, so no window or display is needed.
    const auto image = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);

    // A spot that no visible child covers: x = 5 is left of Start Update, which begins at 40, and
    // y = 340 is below the step label, which ends at 288 + 42 = 330.
    EXPECT_EQ (image.getPixelAt (5, 340), juce::Colour (0xffc0c0c0));
    // The bar lies at y = 282 to 286, so 284 is its middle row. The first and last columns, 0 and
    // 349, must both have the bar's colour, which is the text colour of progressLabel.
    EXPECT_EQ (image.getPixelAt (0, 284), juce::Colour (0xff20b5b4)) << "progress text 100 draws a full bar";
    EXPECT_EQ (image.getPixelAt (349, 284), juce::Colour (0xff20b5b4));
}

TEST_F (MainScreenLayout, TheDescriptionsTextKeepsClearOfTheButtonsLyingOverItsBox)
{
    for (auto [w, h] : { std::pair { 350, 382 }, std::pair { 700, 900 } })
    {
        screen->setSize (w, h);
        auto& info = screen->getInfoEditor();
        // The right edge of the area left for text. The buttons begin at w - 78, so the editor's
        // right border must be at least 78 wide: at 350 the text may reach 272, at 700 it may
        // reach 622.
        const auto textRight = info.getRight() - info.getBorder().getRight();

        for (auto* button : { &screen->getRefreshButton(), &screen->getLanguageButton() })
        {
            // Without an overlap the check below would prove nothing, so the overlap is required
            // first.
            ASSERT_TRUE (button->getBounds().intersects (info.getBounds())) << "the buttons lie over the box";
            EXPECT_LE (textRight, button->getX()) << button->getButtonText() << " at " << w << "x" << h;
        }
    }
}
