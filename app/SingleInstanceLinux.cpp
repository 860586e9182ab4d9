#include "app/SingleInstance.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    bool makePrivateFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        folder.getParentDirectory().createDirectory();
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
    }

    /// False when the path does not fit a socket address (about 107 bytes).
    bool socketAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        const auto length = std::strlen (path);

        if (length >= sizeof (address.sun_path))
            return false;

        address = {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path, length);
        return true;
    }

    juce::File socketFileIn (const juce::File& folder)
    {
        return folder.getChildFile ("instance.socket");
    }

    /// Connects once to the first start's socket; the connection itself is the message.
    bool notify (const juce::File& socketFile)
    {
        sockaddr_un address;

        if (! socketAddress (socketFile, address))
            return false;

        // The holder may have taken the lock and not be listening yet: try for about a second.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

            if (fd < 0)
                return false;

            const bool connected = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            ::close (fd);

            if (connected)
                return true;

            juce::Thread::sleep (20);
        }

        return false;
    }
} // namespace

/// The locked file's descriptor and the listening socket.
class SingleInstance::Holder final
{
public:
    Holder (int lockedFd, const juce::File& socket, const std::function<void()>& onAnotherStart)
        : lockFd (lockedFd), socketFile (socket), anotherStarted (onAnotherStart)
    {
        listen();
    }

    ~Holder()
    {
        if (listenFd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (listenFd);
            ::close (listenFd);

            // Not File::deleteFile: JUCE takes a socket for a folder.
            ::unlink (socketFile.getFullPathName().toRawUTF8());
        }

        // Closing the only descriptor of the lock file releases the lock.
        ::close (lockFd);
    }

    bool isListening() const noexcept   { return listenFd >= 0; }

private:
    void listen()
    {
        sockaddr_un address;

        if (! socketAddress (socketFile, address))
            return;

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return;

        // The holder of the lock owns the socket's name: a file there is an earlier holder's leftover.
        ::unlink (address.sun_path);

        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (fd, 8) != 0)
        {
            ::close (fd);
            return;
        }

        listenFd = fd;
        juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptPending(); });
    }

    void acceptPending()
    {
        int accepted = 0;

        for (;;)
        {
            const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (fd >= 0)
            {
                ::close (fd);
                ++accepted;
            }
            else if (errno != EINTR)
            {
                break;
            }
        }

        if (accepted > 0 && anotherStarted != nullptr)
            anotherStarted();
    }

    const int lockFd;
    const juce::File socketFile;
    const std::function<void()>& anotherStarted;
    int listenFd = -1;

    JUCE_DECLARE_NON_COPYABLE (Holder)
};

juce::File SingleInstance::defaultFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    const auto base = juce::File::isAbsolutePath (runtime)
                        ? juce::File (runtime)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");

    return base.getChildFile ("device-updater");
}

SingleInstance::SingleInstance (const juce::File& folder, std::function<void()> onAnotherStart)
    : anotherStarted (std::move (onAnotherStart))
{
    const int fd = makePrivateFolder (folder)
                     ? ::open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                     : -1;

    if (fd < 0)
    {
        lockAvailable = false;
        return;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        holder = std::make_unique<Holder> (fd, socketFileIn (folder), anotherStarted);
        return;
    }

    const auto error = errno;
    ::close (fd);

    // Anything but "held by another" (a file system without locks, say) means no lock at all.
    if (error != EWOULDBLOCK)
    {
        lockAvailable = false;
        return;
    }

    notified = notify (socketFileIn (folder));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const noexcept
{
    return holder != nullptr && holder->isListening();
}
