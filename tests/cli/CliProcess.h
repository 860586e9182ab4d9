#pragma once

// Runs the console program (buildpaths::cliProgram) as a real child process, the way a shell or a
// script does: no display, stdin from /dev/null, stdout and stderr captured apart.

#include "BuildPaths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport
{

/// How long any wait for the child may take before the test fails; generous, the machine is shared.
inline constexpr std::chrono::seconds childTimeLimit { 60 };

/// One run of the console program. The child gets the test's environment without DISPLAY,
/// WAYLAND_DISPLAY and the locale variables that choose its language (LC_ALL, LC_MESSAGES,
/// LANG: it speaks English unless a test gives one), with `extraEnvironment` added (replacing
/// variables of the same name).
/// `launcher`, when given, runs the program (its first word an absolute path, e.g.
/// { "/usr/bin/setpriv", "--reuid=65534", ... }). A child still running when the object goes is killed.
class CliProcess final
{
public:
    /// What the child's stdout is: a pipe this object reads, or one nobody reads from the
    /// start (every write into it fails with EPIPE, or raises SIGPIPE).
    enum class Output { captured, unread };

    explicit CliProcess (const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& extraEnvironment = {},
                         const std::vector<std::string>& launcher = {},
                         Output output = Output::captured)
    {
        int outPipe[2], errPipe[2];

        if (::pipe2 (outPipe, O_CLOEXEC) != 0 || ::pipe2 (errPipe, O_CLOEXEC) != 0)
            return;

        if (output == Output::unread)
        {
            ::close (outPipe[0]);
            outPipe[0] = -1;
        }

        std::vector<std::string> environment;

        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry (*variable);
            const auto name = entry.substr (0, entry.find ('='));

            const bool dropped = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "LC_ALL" || name == "LC_MESSAGES" || name == "LANG";

            if (! dropped && extraEnvironment.count (name) == 0)
                environment.push_back (entry);
        }

        for (auto& [name, value] : extraEnvironment)
            environment.push_back (name + "=" + value);

        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        std::vector<std::string> argumentCopies (launcher);
        argumentCopies.push_back (buildpaths::cliProgram);
        argumentCopies.insert (argumentCopies.end(), arguments.begin(), arguments.end());

        std::vector<char*> argv;
        for (auto& argument : argumentCopies)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], STDERR_FILENO);

        // The stop signals have their default handling in the child, as a shell gives it
        // (an ignored SIGHUP of a test run under nohup would be inherited otherwise).
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults;
        sigemptyset (&defaults);

        for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&defaults, signalNumber);

        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        ::close (outPipe[1]);
        ::close (errPipe[1]);
        outFd = outPipe[0];
        errFd = errPipe[0];
    }

    ~CliProcess()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        closeIfOpen (outFd);
        closeIfOpen (errFd);
    }

    bool started() const noexcept    { return pid > 0; }
    pid_t processId() const noexcept { return pid; }

    /// Stops reading the child's stdout, as `| head -1` does once it has its line: the child's
    /// later writes there find no reader.
    void closeStandardOutput()       { closeIfOpen (outFd); }

    /// The next line of stdout, without its line end; nothing when the child closed stdout or
    /// no line came within the time limit.
    std::optional<std::string> readLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + childTimeLimit;

        for (;;)
        {
            const auto end = out.find ('\n', consumed);

            if (end != std::string::npos)
            {
                auto line = out.substr (consumed, end - consumed);
                consumed = end + 1;
                return line;
            }

            if (outFd < 0 || ! readAvailable (deadline))
                return std::nullopt;
        }
    }

    /// Reads both streams until stderr holds `text`; false when the child closed it or the
    /// time limit passed first.
    bool waitForError (const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + childTimeLimit;

        while (err.find (text) == std::string::npos)
            if (errFd < 0 || ! readAvailable (deadline))
                return false;

        return true;
    }

    /// Waits until the child has closed both streams and ended; its exit code, 128 + the
    /// signal's number when a signal ended it, or -1 when it did not end within the time limit.
    int waitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + childTimeLimit;

        while (outFd >= 0 || errFd >= 0)
            if (! readAvailable (deadline))
                return -1;

        // Both streams are closed: the child is ending now.
        int status = 0;

        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        exited = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    /// Everything the child wrote to stdout and stderr so far.
    const std::string& standardOutput() const noexcept   { return out; }
    const std::string& standardError() const noexcept    { return err; }

private:
    /// Reads what either stream has; false when the deadline passed first.
    bool readAvailable (std::chrono::steady_clock::time_point deadline)
    {
        pollfd fds[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

        if (left.count() <= 0)
            return false;

        const auto ready = ::poll (fds, 2, static_cast<int> (left.count()));

        if (ready < 0)
            return errno == EINTR;

        if (ready == 0)
            return false;

        drain (fds[0], outFd, out);
        drain (fds[1], errFd, err);
        return true;
    }

    static void drain (const pollfd& polled, int& fd, std::string& into)
    {
        if (fd < 0 || (polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            return;

        char buffer[4096];
        const auto count = ::read (fd, buffer, sizeof (buffer));

        if (count > 0)
            into.append (buffer, static_cast<size_t> (count));
        else if (count == 0 || errno != EINTR)
            closeIfOpen (fd);
    }

    static void closeIfOpen (int& fd)
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    pid_t pid = -1;
    bool exited = false;
    int outFd = -1;
    int errFd = -1;
    std::string out, err;
    size_t consumed = 0;
};

/// The outcome of one whole run.
struct CliRun
{
    int exitCode = -1;
    std::string out, err;
};

/// Runs the program to its end (bounded by childTimeLimit).
inline CliRun runCli (const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& extraEnvironment = {},
                      const std::vector<std::string>& launcher = {})
{
    CliProcess child (arguments, extraEnvironment, launcher);
    CliRun run;
    run.exitCode = child.started() ? child.waitForExit() : -1;
    run.out = child.standardOutput();
    run.err = child.standardError();
    return run;
}

} // namespace testsupport
