#include "kit/util/CommandLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace juce
{

namespace
{
bool isExecutableFile (const File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

/// Whether execvp would find `program`: a path holding "/" as it stands, else a PATH entry.
bool canExecute (const String& program)
{
    if (program.containsChar ('/'))
        return isExecutableFile (File::getCurrentWorkingDirectory().getChildFile (program));

    for (const auto& folder : StringArray::fromTokens (SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && isExecutableFile (File (folder).getChildFile (program)))
            return true;

    return false;
}

StringArray splitArguments (const String& commandLine)
{
    StringArray arguments;

    for (const auto& token : StringArray::fromTokens (commandLine, true))
        if (const auto argument = token.unquoted(); argument.isNotEmpty())
            arguments.add (argument);

    return arguments;
}

/** Keeps the started programs until they end, so that each one is reaped (waited for)
    instead of lingering as a zombie. Finished ones are dropped at the next start; the rest
    are let go, still running, when JUCE shuts down.
*/
class StartedPrograms final : public DeletedAtShutdown
{
public:
    ~StartedPrograms() override
    {
        clearSingletonInstance();
    }

    bool start (const StringArray& arguments)
    {
        const ScopedLock sl (lock);

        programs.erase (std::remove_if (programs.begin(), programs.end(),
                                        [] (const auto& p) { return ! p->isRunning(); }),
                        programs.end());

        auto program = std::make_unique<ChildProcess>();

        if (! program->start (arguments, 0))
            return false;

        programs.push_back (std::move (program));
        return true;
    }

    JUCE_DECLARE_SINGLETON (StartedPrograms, false)

private:
    StartedPrograms() = default;

    CriticalSection lock;
    std::vector<std::unique_ptr<ChildProcess>> programs;
};

JUCE_IMPLEMENT_SINGLETON (StartedPrograms)
} // namespace

bool runCommand (const String& commandLine, const String&)
{
    const auto arguments = splitArguments (commandLine);

    if (arguments.isEmpty() || ! canExecute (arguments[0]))
        return false;

    return StartedPrograms::getInstance()->start (arguments);
}

} // namespace juce
