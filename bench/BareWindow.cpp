// The yardstick of the start-up benchmark (StartupBench.cpp): a JUCE program that opens one
// empty 350x382 DocumentWindow in the window program's colour, with JUCE's own title bar, and
// does nothing else.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

class BareWindow final : public juce::DocumentWindow
{
public:
    BareWindow()
        : juce::DocumentWindow ("Bare Window", juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true)
    {
        centreWithSize (350, 382);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplicationBase::quit();
    }
};

class BareWindowApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Bare Window"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }

    void initialise (const juce::String&) override { window = std::make_unique<BareWindow>(); }
    void shutdown() override                        { window = nullptr; }

private:
    std::unique_ptr<BareWindow> window;
};

} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
