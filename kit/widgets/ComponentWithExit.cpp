/*
 * Stores one flag behind a getter and a setter; changing it triggers no repaint or callback, so an
 * owner has to poll it.
 */
#include "kit/widgets/ComponentWithExit.h"

ComponentWithExit::ComponentWithExit() = default;
ComponentWithExit::~ComponentWithExit() = default;

bool ComponentWithExit::getExitFlag() const noexcept
{
    return exitFlag;
}

void ComponentWithExit::setExitFlag (bool shouldExit) noexcept
{
    exitFlag = shouldExit;
}

void ComponentWithExit::paint (juce::Graphics&) {}

void ComponentWithExit::resized() {}
