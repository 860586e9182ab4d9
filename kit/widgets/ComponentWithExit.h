#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A bare component that carries one exit flag for its owner to read, true from the start.
    It draws nothing and lays out nothing.
*/
class ComponentWithExit : public juce::Component
{
public:
    ComponentWithExit();
    ~ComponentWithExit() override;

    bool getExitFlag() const noexcept;
    void setExitFlag (bool shouldExit) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool exitFlag = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithExit)
};
