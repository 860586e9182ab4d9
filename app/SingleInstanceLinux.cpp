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

#include <vector>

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

    /// Sends `message` once to the first start's socket, as one datagram.
    bool notify (const juce::File& socketFile, const juce::String& message)
    {
        sockaddr_un address;

        if (! socketAddress (socketFile, address))
            return false;

        const int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        const auto* bytes = message.toRawUTF8();
        auto length = std::strlen (bytes);

        // Too long to be anything the first start acts on: it still hears of this start.
        if (length > (size_t) SingleInstance::maxMessageBytes)
            length = 0;

        // The holder may have taken the lock and not be listening yet, or have a full queue:
        // try for about a second.
        bool sent = false;

        for (int attempt = 0; attempt < 50 && ! sent; ++attempt)
        {
            sent = ::sendto (fd, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&address), sizeof (address))
                     == (ssize_t) length;

            if (! sent)
                juce::Thread::sleep (20);
        }

        ::close (fd);
        return sent;
    }
} // namespace

/// The locked file's descriptor and the socket later starts send their messages to.
class SingleInstance::Holder final
{
public:
    Holder (int lockedFd, const juce::File& socket, const AnotherStarted& onAnotherStart)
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

        const int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return;

        // The holder of the lock owns the socket's name: a file there is an earlier holder's leftover.
        ::unlink (address.sun_path);

        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return;
        }

        listenFd = fd;
        juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { receivePending(); });
    }

    /// Every message waiting, told one by one in the order they arrived.
    void receivePending()
    {
        juce::StringArray messages;
        std::vector<char> buffer ((size_t) maxMessageBytes + 1);

        for (;;)
        {
            const auto received = ::recv (listenFd, buffer.data(), buffer.size(), MSG_TRUNC);

            if (received >= 0)
                messages.add (received <= maxMessageBytes ? juce::String::fromUTF8 (buffer.data(), (int) received)
                                                          : juce::String());
            else if (errno != EINTR)
                break;
        }

        if (anotherStarted != nullptr)
            for (const auto& message : messages)
                anotherStarted (message);
    }

    const int lockFd;
    const juce::File socketFile;
    const AnotherStarted& anotherStarted;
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

SingleInstance::SingleInstance (const juce::File& folder, AnotherStarted onAnotherStart, const juce::String& message)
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

    notified = notify (socketFileIn (folder), message);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const noexcept
{
    return holder != nullptr && holder->isListening();
}
