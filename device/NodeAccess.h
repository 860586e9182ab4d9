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

/// The group that the program's udev rule gives the device nodes to, besides the user of the
/// active local session; the package creates it.
constexpr const char* deviceAccessGroup = "device-updater";

/// What keeps this user from a node that mayOpenDeviceNode refused (Linux).
enum class NodeAccessProblem
{
    ruleMissing,     ///< the program's udev rule is in none of udev's rule folders
    ruleNotApplied,  ///< the rule is there, but udev has not applied it to this node
    noLocalSession,  ///< the node is handed to the active local session, which is not this user's,
                     ///< and this user is not in deviceAccessGroup
    loginAgain       ///< this user was added to deviceAccessGroup after logging in
};

/// Looks at udev's rule folders and its record of the node under `systemRoot` ("/" but in
/// tests), and at the group database.
NodeAccessProblem nodeAccessProblem (const juce::String& path, const juce::File& systemRoot = juce::File ("/"));

/// What is missing for this node and what to do, one sentence in the current language.
juce::String nodeAccessAdvice (const juce::String& path);
