#pragma once

#include <juce_core/juce_core.h>

/// Whether this user may open a device's node for reading and writing, asked before anything
/// is sent, so that a missing access right is told as such rather than as a failed update.
/// False only when the node exists and the system refuses this user (on Linux: the hidraw node
/// without the udev rule). A path that is no node of the file system counts as allowed: the
/// open tells. Linux form: NodeAccessLinux.cpp; Windows form: NodeAccessWindows.cpp.
bool mayOpenDeviceNode (const juce::String& path);

/// The names of this user's groups, as "plugdev, users"; empty where the platform grants
/// device access otherwise.
juce::String userGroupNames();
