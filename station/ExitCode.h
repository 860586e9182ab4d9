#pragma once

/// The console program's exit status: one value per cause, so that a script can tell them
/// apart without reading the error text. `--help` and the README list the same table.
enum class ExitCode : int
{
    success          = 0,   ///< the command did what was asked
    usageError       = 2,   ///< the command line is wrong: unknown subcommand or option, a missing or extra argument, a bad option value
    invalidImage     = 3,   ///< the file is not a firmware image (missing, not a regular file, unreadable, too short or a wrong magic) or its payload cannot be sent
    noDevice         = 4,   ///< no device of the wanted kind is connected (after any wait)
    severalDevices   = 5,   ///< more than one device fits and none was chosen
    cannotOpenDevice = 6,   ///< the device is there but cannot be opened (permissions, or it went away)
    writeFailed      = 7,   ///< writing the firmware into the device failed
    deviceBusy       = 8,   ///< the device is already being written by another update
    notVerified      = 9,   ///< the firmware was written, but the device did not confirm the image's version afterwards
    olderImage       = 10,  ///< the image is older than the device's firmware and --allow-older was not given
    signatureRefused = 11,  ///< the image's signature is required but missing, by a key that is not trusted, or does not verify
    packRefused      = 12,  ///< pack made no image: a field or an input was refused, or the image could not be written
    hidUnavailable   = 13,  ///< the system's HID layer could not be started, so no device can be looked for
    interrupted      = 130  ///< SIGINT or SIGTERM ended a command that does not end with success on a signal
};

/// Every code, in the order `--help` lists them.
constexpr ExitCode allExitCodes[] = { ExitCode::success, ExitCode::usageError, ExitCode::invalidImage,
                                      ExitCode::noDevice, ExitCode::severalDevices, ExitCode::cannotOpenDevice,
                                      ExitCode::writeFailed, ExitCode::deviceBusy, ExitCode::notVerified,
                                      ExitCode::olderImage, ExitCode::signatureRefused, ExitCode::packRefused, ExitCode::hidUnavailable,
                                      ExitCode::interrupted };

/// The exit status as the process returns it.
constexpr int toInt (ExitCode code) noexcept    { return static_cast<int> (code); }

/// A stable lowercase name of the cause ("success", "usage_error", ...), for the NDJSON output.
constexpr const char* nameOf (ExitCode code) noexcept
{
    switch (code)
    {
        case ExitCode::success:          return "success";
        case ExitCode::usageError:       return "usage_error";
        case ExitCode::invalidImage:     return "invalid_image";
        case ExitCode::noDevice:         return "no_device";
        case ExitCode::severalDevices:   return "several_devices";
        case ExitCode::cannotOpenDevice: return "cannot_open_device";
        case ExitCode::writeFailed:      return "write_failed";
        case ExitCode::deviceBusy:       return "device_busy";
        case ExitCode::notVerified:      return "not_verified";
        case ExitCode::olderImage:       return "older_image";
        case ExitCode::signatureRefused: return "signature_refused";
        case ExitCode::packRefused:      return "pack_refused";
        case ExitCode::hidUnavailable:   return "hid_unavailable";
        case ExitCode::interrupted:      return "interrupted";
    }

    return "unknown";
}

/// What ends a command as `interrupted`, in the words of the platform's console: signals on
/// Linux, the keys and the closing of the console on Windows (ExitCodeLinux.cpp, ExitCodeWindows.cpp).
const char* interruptionMeaning() noexcept;

/// What the code means, in the few words `--help` shows beside it.
inline const char* meaningOf (ExitCode code) noexcept
{
    switch (code)
    {
        case ExitCode::success:          return "success";
        case ExitCode::usageError:       return "usage error (unknown subcommand or option, wrong arguments)";
        case ExitCode::invalidImage:     return "the file is not a valid firmware image";
        case ExitCode::noDevice:         return "no device found";
        case ExitCode::severalDevices:   return "several devices found and none chosen";
        case ExitCode::cannotOpenDevice: return "the device cannot be opened";
        case ExitCode::writeFailed:      return "writing the firmware failed";
        case ExitCode::deviceBusy:       return "the device is busy with another update";
        case ExitCode::notVerified:      return "written, but the device did not report the image's version afterwards";
        case ExitCode::olderImage:       return "the image is older than the device's firmware (see --allow-older)";
        case ExitCode::signatureRefused: return "the image's signature is refused: not trusted, not valid, or missing where required";
        case ExitCode::packRefused:      return "pack made no image: a field or an input was refused, or the image could not be written";
        case ExitCode::hidUnavailable:   return "the system's HID layer cannot be started, so no device can be looked for";
        case ExitCode::interrupted:      return interruptionMeaning();
    }

    return "unknown";
}

/// How much a result of one device leaves to put right, for commands that write several
/// devices and end with the worst: nothing, then a device left as it was (older image, gone,
/// busy, closed to this user), then one written but not confirmed, then one whose writing
/// failed, then an interruption (which may have cut several writings short).
constexpr int harmOf (ExitCode code) noexcept
{
    switch (code)
    {
        case ExitCode::success:          return 0;
        case ExitCode::olderImage:       return 1;
        case ExitCode::noDevice:         return 2;
        case ExitCode::deviceBusy:       return 3;
        case ExitCode::usageError:
        case ExitCode::packRefused:
        case ExitCode::hidUnavailable:
        case ExitCode::invalidImage:
        case ExitCode::severalDevices:
        case ExitCode::cannotOpenDevice:
        case ExitCode::signatureRefused: return 4;
        case ExitCode::notVerified:      return 5;
        case ExitCode::writeFailed:      return 6;
        case ExitCode::interrupted:      return 7;
    }

    return 7;
}

/// The result that leaves more to put right (harmOf); the first of two equal ones.
constexpr ExitCode worseOf (ExitCode a, ExitCode b) noexcept
{
    return harmOf (b) > harmOf (a) ? b : a;
}
