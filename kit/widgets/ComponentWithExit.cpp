#include "kit/widgets/ComponentWithExit.h"

namespace juce
{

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

void ComponentWithExit::paint (Graphics&) {}

void ComponentWithExit::resized() {}

} // namespace juce
