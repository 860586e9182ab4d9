#pragma once

#include "station/ExitCode.h"

class Console;
class FirmwareImage;
struct FlashOptions;

/// `flash IMAGE --all`: writes every connected device that fits the image at the same time,
/// each through a unit update and write thread of its own, and ends with the worst result
/// (worseOf). A device that fails or is refused never stops the others.
///
/// `image` is open and complete. Shows each device, its progress and its verdict (plain lines
/// that begin with the device's path, or NDJSON records with "device" and "serial"), then a
/// summary. SIGINT while reports are written warns first; a second SIGINT (or SIGTERM) stops
/// every update. Runs a message loop on the calling thread.
ExitCode runFlashAll (const Console&, FirmwareImage& image, const FlashOptions&);
