#include "app/DisplayCheck.h"

// A Windows program always has a desktop to open its window on.
juce::String DisplayCheck::problem()
{
    return {};
}
