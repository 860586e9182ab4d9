#pragma once

/// Milliseconds into the current UTC minute: the second within the minute x 1000 plus the
/// milliseconds, 0 to 59999. The reading starts again at 0 every minute, so it orders events
/// less than a minute apart only. Any thread.
double wallClockMsOfMinute();
