#pragma once

#include <juce_core/juce_core.h>

/// The output report length the system gives for the HID collection at `path`, report id byte
/// included (Windows: HidP_GetCaps' OutputReportByteLength; each top-level collection of a unit
/// is a path of its own, and a write must be exactly this long; 0 for a collection without
/// output reports). -1 when the system does not tell (Linux: a hidraw node takes a report as
/// it is written; a path that cannot be opened).
int outputReportLengthOf (const juce::String& path);
