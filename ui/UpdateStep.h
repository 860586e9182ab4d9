#pragma once

/// The steps of an update. 1 is not used; waitingToFinish is the device finishing
/// after the last block (the image's post-update delay), when the firmware is written.
enum UpdateStep
{
    selectFile       = 0,
    fileInvalid      = 2,
    waitingForDevice = 3,
    readyToUpdate    = 4,
    writing          = 5,
    waitingToFinish  = 6,
    finished         = 7,
    failed           = 8,
    starting         = 9
};
