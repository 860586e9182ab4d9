#include "kit/util/CommandLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

/// Whether execvp would find `program`: a path holding "/" as it stands, else a PATH entry.
bool canExecute (const juce::String& program)
{
    if (program.containsChar ('/'))
        return isExecutableFile (juce::File::getCurrentWorkingDirectory().getChildFile (program));

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && isExecutableFile (juce::File (folder).getChildFile (program)))
            return true;

    return false;
}

juce::StringArray splitArguments (const juce::String& commandLine)
{
    juce::StringArray arguments;

    for (const auto& token : juce::StringArray::fromTokens (commandLine, true))
        if (const auto argument = token.unquoted(); argument.isNotEmpty())
            arguments.add (argument);

    return arguments;
}

/** Keeps the started programs until they end, so that each one is reaped (waited for)
    instead of lingering as a zombie. Finished ones are dropped at the next start; the rest
    are let go, still running, when JUCE shuts down.
*/
class StartedPrograms final : public juce::DeletedAtShutdown
{
public:
    ~StartedPrograms() override
    {
        clearSingletonInstance();
    }

    bool start (const juce::StringArray& arguments)
    {
        const juce::ScopedLock sl (lock);

        programs.erase (std::remove_if (programs.begin(), programs.end(),
                                        [] (const auto& p) { return ! p->isRunning(); }),
                        programs.end());

        auto program = std::make_unique<juce::ChildProcess>();

        if (! program->start (arguments, 0))
            return false;

        programs.push_back (std::move (program));
        return true;
    }

    JUCE_DECLARE_SINGLETON (StartedPrograms, false)

private:
    StartedPrograms() = default;

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<juce::ChildProcess>> programs;
};

JUCE_IMPLEMENT_SINGLETON (StartedPrograms)
} // namespace

bool runCommand (const juce::String& commandLine, const juce::String&)
{
    const auto arguments = splitArguments (commandLine);

    if (arguments.isEmpty() || ! canExecute (arguments[0]))
        return false;

    return StartedPrograms::getInstance()->start (arguments);
}
