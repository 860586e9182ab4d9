/*
 * Checks that a component's exit flag starts true and then follows its setter, and that painting
 * it leaves the image blank.
 */
#include "kit/widgets/ComponentWithExit.h"
#include "KitDrawing.h"

#include <gtest/gtest.h>

TEST (ComponentWithExit, ExitFlagStartsTrueAndFollowsTheSetterAndNothingIsDrawn)
{
    ComponentWithExit component;
    EXPECT_TRUE (component.getExitFlag());

    component.setExitFlag (false);
    EXPECT_FALSE (component.getExitFlag());
    component.setExitFlag (true);
    EXPECT_TRUE (component.getExitFlag());

    component.setBounds (0, 0, 30, 20);
    // Threshold 0 makes even the faintest pixel count.
    EXPECT_TRUE (kitdrawing::inkBounds (kitdrawing::paintedComponent (component), { 0, 0, 30, 20 }, 0).isEmpty());
}
