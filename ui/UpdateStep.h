#pragma once

/// The updater screen's steps. 1 is not used; waitingToFinish is never entered by
/// the write thread the program has.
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
