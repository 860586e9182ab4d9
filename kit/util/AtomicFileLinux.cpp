#include "kit/util/AtomicFile.h"

#include "kit/util/RegularFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

juce::Result failure (int error)
{
    if (error == EEXIST)
        return juce::Result::fail ("it exists");

    return juce::Result::fail (juce::String::fromUTF8 (std::strerror (error)));
}

/// The signals that stop the program (Ctrl+C, kill, a closed terminal, Ctrl+\).
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset (&set);

    for (auto number : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&set, number);

    return set;
}

bool stopSignalPending()
{
    sigset_t pending;
    sigemptyset (&pending);
    ::sigpending (&pending);

    for (auto number : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        if (sigismember (&pending, number) == 1)
            return true;

    return false;
}

std::string hiddenNameBeside (const juce::File& target)
{
    return target.getParentDirectory()
        .getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp")
        .getFullPathName().toStdString();
}

} // namespace

struct AtomicFile::Pending::Platform
{
    /// Holds the stop signals back on this thread while it lives; one that comes meanwhile is acted on
    /// when it goes.
    class HeldSignals final
    {
    public:
        HeldSignals()
        {
            const auto set = stopSignals();
            held = ::pthread_sigmask (SIG_BLOCK, &set, &previous) == 0;
        }

        ~HeldSignals()
        {
            if (held)
                ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

    private:
        sigset_t previous {};
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (HeldSignals)
    };

    juce::File target;
    std::string targetPath;
    Existing existing = Existing::keep;
    juce::Result result = juce::Result::ok();
    int fd = -1;

    /// The name the new file has while it is written, when the file system cannot make one
    /// without a name (then the stop signals are held back while the name exists).
    std::string temporaryPath;
    std::unique_ptr<HeldSignals> heldWhileNamed;

    bool fail (const juce::Result& failed)
    {
        if (result.wasOk())
            result = failed;

        return false;
    }

    bool fail (int error)    { return fail (failure (error)); }

    /// The target's place still takes the new file: free (keep), or free or a regular file (replace).
    bool placeIsFree()
    {
        if (existing == Existing::keep && (target.exists() || target.isSymbolicLink()))
            return fail (juce::Result::fail ("it exists"));

        if (const auto why = RegularFile::whyNotRegular (target); why.isNotEmpty())
            return fail (juce::Result::fail (why + ", which is never replaced"));

        return true;
    }

    void removeTemporaryName()
    {
        if (! temporaryPath.empty())
            ::unlink (temporaryPath.c_str());

        temporaryPath.clear();
    }

    /// Gives the new file, which has no name, the name `path`.
    bool linkUnnamedAs (const std::string& path)
    {
        const auto procPath = "/proc/self/fd/" + std::to_string (fd);

        if (::linkat (AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;

        if (errno == ENOENT && ::linkat (fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)   // no /proc
            return true;

        return fail (errno);
    }
};

AtomicFile::Pending::Pending (const juce::File& target, Access access, Existing existing)
    : platform (std::make_unique<Platform>())
{
    auto& p = *platform;
    p.target = target;
    p.targetPath = target.getFullPathName().toStdString();
    p.existing = existing;

    if (! p.placeIsFree())
        return;

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
    {
        p.fail (juce::Result::fail ("its folder " + folder.getFullPathName() + " does not exist"));
        return;
    }

    const mode_t mode = access == Access::ownerOnly ? 0600 : 0666;
    p.fd = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);

    if (p.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        p.heldWhileNamed = std::make_unique<Platform::HeldSignals>();
        p.temporaryPath = hiddenNameBeside (target);
        p.fd = ::open (p.temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

        if (p.fd < 0)
            p.temporaryPath.clear();
    }

    if (p.fd < 0)
    {
        p.fail (errno);
        return;
    }

    if (access == Access::ownerOnly && ::fchmod (p.fd, 0600) != 0)
        p.fail (errno);
}

AtomicFile::Pending::~Pending()
{
    if (platform->fd >= 0)
        ::close (platform->fd);

    platform->removeTemporaryName();
    platform->heldWhileNamed.reset();   // a stop asked for meanwhile takes effect now, with nothing left
}

juce::Result AtomicFile::Pending::status() const
{
    return platform->result;
}

bool AtomicFile::Pending::append (const void* data, size_t size)
{
    auto& p = *platform;

    if (p.result.failed())
        return false;

    if (p.heldWhileNamed != nullptr && stopSignalPending())
        return p.fail (juce::Result::fail ("the program was asked to stop"));

    const auto* bytes = static_cast<const char*> (data);
    size_t done = 0;

    while (done < size)
    {
        const auto count = ::write (p.fd, bytes + done, size - done);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return p.fail (count < 0 ? errno : ENOSPC);

        done += static_cast<size_t> (count);
    }

    return true;
}

juce::Result AtomicFile::Pending::commit()
{
    auto& p = *platform;

    if (p.result.failed())
        return p.result;

    if (::fsync (p.fd) != 0)
    {
        p.fail (errno);
        return p.result;
    }

    // From here to the end the new file may have a name of its own for a moment: a stop asked
    // for then waits until the name is gone.
    const Platform::HeldSignals held;

    if (p.temporaryPath.empty())
    {
        if (p.existing == Existing::keep)
        {
            p.linkUnnamedAs (p.targetPath);   // fails when the name was taken meanwhile
            return p.result;
        }

        p.temporaryPath = hiddenNameBeside (p.target);

        if (! p.linkUnnamedAs (p.temporaryPath))
        {
            p.temporaryPath.clear();
            return p.result;
        }
    }

    if (! p.placeIsFree())
    {
        p.removeTemporaryName();
        return p.result;
    }

    if (p.existing == Existing::replace)
    {
        if (::rename (p.temporaryPath.c_str(), p.targetPath.c_str()) != 0)
            p.fail (errno);
        else
            p.temporaryPath.clear();
    }
    else if (::link (p.temporaryPath.c_str(), p.targetPath.c_str()) != 0)
    {
        // A hard link fails when the name is taken, atomically; a file system without hard
        // links (FAT) gets the check above and a rename.
        const auto error = errno;

        if ((error == EPERM || error == ENOTSUP) && ! p.target.exists())
        {
            if (::rename (p.temporaryPath.c_str(), p.targetPath.c_str()) != 0)
                p.fail (errno);
            else
                p.temporaryPath.clear();
        }
        else
        {
            p.fail (error);
        }
    }

    p.removeTemporaryName();   // after link(); after rename() the name is gone already
    return p.result;
}
