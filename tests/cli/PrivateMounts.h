#pragma once

// Runs the console program in a private mount namespace prepared by a shell script, so that a
// test can give it mounts of its own (a system folder, a small file system) without changing
// the machine's: root needs only the mount namespace, anyone else a user namespace too.

#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport
{

/// The script's exit status when the namespace cannot be prepared here: the test skips.
inline constexpr int noPrivateMounts = 97;

/// A launcher for CliProcess: `script` runs in the new namespace with the program and its
/// arguments as "$@" (it ends with `exec "$@"` or runs "$@" itself).
inline std::vector<std::string> privateMountLauncher (const std::string& script)
{
    std::vector<std::string> words { "/usr/bin/unshare" };

    if (::geteuid() != 0)
        words.push_back ("--map-root-user");

    words.insert (words.end(), { "--mount", "/bin/sh", "-c", script, "sh" });
    return words;
}

/// Whether /usr/bin/unshare is there to make one.
inline bool canMakePrivateMounts()
{
    return ::access ("/usr/bin/unshare", X_OK) == 0;
}

} // namespace testsupport
