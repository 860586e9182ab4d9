#include "kit/util/SettingsFiles.h"

#include <limits>

namespace juce
{

namespace
{
    constexpr int64 maxRecordLength = std::numeric_limits<int32>::max();
    constexpr int maxReadableKeyLength = 255;
    constexpr int recordFixedBytes = 12;

    String& settingsPathStorage()
    {
        static String path;
        return path;
    }

    String withNativeSeparators (const String& path)
    {
       #if JUCE_WINDOWS
        return path.replaceCharacter ('/', '\\');
       #else
        return path.replaceCharacter ('\\', '/');
       #endif
    }

    /** A path text (native separators) as a File; relative texts start at the working directory. */
    File resolve (const String& path)
    {
        if (path.isEmpty())
            return {};

        return File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** Reads until `size` bytes have arrived or the stream ends; returns the count. */
    int readUpTo (InputStream& in, void* buffer, int size)
    {
        auto* dest = static_cast<char*> (buffer);
        int done = 0;

        while (done < size)
        {
            const auto got = in.read (dest + done, size - done);

            if (got <= 0)
                break;

            done += got;
        }

        return done;
    }

    /** Replaces `target` with `size` bytes: they go to a temporary file beside it, are flushed
        to the disk and only then renamed over the target. On any failure the target keeps its
        old content and the temporary file is removed. */
    bool replaceFileContent (const File& target, const void* data, size_t size)
    {
        if (target == File() || target.isDirectory())
            return false;

        if (! target.getParentDirectory().createDirectory().wasOk())
            return false;

        TemporaryFile temp (target, TemporaryFile::useHiddenFile);

        {
            // No stream buffer: every write reports a short write at once.
            FileOutputStream out (temp.getFile(), 0);

            if (out.failedToOpen())
                return false;

            if (size > 0 && ! out.write (data, size))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temp.getFile().replaceFileIn (target);
    }

    bool writeKeyedRecordTo (const File& file, const String& key, const void* data, int size)
    {
        if (size < 0 || (size > 0 && data == nullptr))
            return false;

        const auto keyLength = (int64) key.getNumBytesAsUTF8();
        const auto total = recordFixedBytes + keyLength + size;

        if (total > maxRecordLength)
            return false;

        MemoryOutputStream record ((size_t) total);
        record.writeInt ((int) total);
        record.writeInt ((int) keyLength);
        record.write (key.toRawUTF8(), (size_t) keyLength);
        record.writeInt (size);

        if (size > 0)
            record.write (data, (size_t) size);

        return replaceFileContent (file, record.getData(), record.getDataSize());
    }

    int readKeyedRecordFrom (const File& file, const String& key, void* buffer, int size)
    {
        if (! file.existsAsFile())
            return -1;

        FileInputStream in (file);

        if (in.failedToOpen())
            return -1;

        const auto fileSize = in.getTotalLength();

        if (fileSize < recordFixedBytes || fileSize > maxRecordLength)
            return -1;

        uint8 header[8] = {};

        if (readUpTo (in, header, (int) sizeof (header)) != (int) sizeof (header))
            return -1;

        const auto total = (int64) ByteOrder::littleEndianInt (header);
        const auto keyLength = (int64) ByteOrder::littleEndianInt (header + 4);

        if (total != fileSize || keyLength > maxReadableKeyLength
             || recordFixedBytes + keyLength > fileSize)
            return -1;

        char keyBytes[maxReadableKeyLength] = {};

        if (readUpTo (in, keyBytes, (int) keyLength) != (int) keyLength)
            return -1;

        if (String::createStringFromData (keyBytes, (int) keyLength) != key)
            return -1;

        uint8 lengthField[4] = {};

        if (readUpTo (in, lengthField, (int) sizeof (lengthField)) != (int) sizeof (lengthField))
            return -1;

        // The data length must account for exactly the bytes that follow it.
        const auto dataLength = (int64) ByteOrder::littleEndianInt (lengthField);

        if (recordFixedBytes + keyLength + dataLength != fileSize)
            return -1;

        if (size <= 0)
            return (int) dataLength;

        if (buffer == nullptr)
            return -1;

        return readUpTo (in, buffer, (int) jmin ((int64) size, dataLength));
    }

    /** The file of the unnamed keyed-record operations: `path`, or the settings path itself. */
    File keyedRecordFile (const String& path)
    {
        return fileFromPath (path.isNotEmpty() ? path : getSettingsPath());
    }
} // namespace

String getSettingsPath()
{
    return settingsPathStorage();
}

void setSettingsLocation (const String& folder, const String& name)
{
    // Windows names no Documents folder while the one it has on record does not exist: the
    // settings then go to the user's home folder rather than to the root of the drive.
    auto documents = File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName();

    if (documents.isEmpty())
        documents = File::getSpecialLocation (File::userHomeDirectory).getFullPathName();

    const auto separator = File::getSeparatorString();
    const auto folderPath = documents + separator + withNativeSeparators (folder);

    settingsPathStorage() = folderPath + separator + withNativeSeparators (name);
    resolve (folderPath).createDirectory();
}

void setSettingsPath (const String& path)
{
    if (path.isNotEmpty())
        resolve (withNativeSeparators (path)).createDirectory();

    settingsPathStorage() = path;
}

File getSettingsFile (const String& name)
{
    const auto path = getSettingsPath();

    if (path.isEmpty())
        return {};

    return resolve (withNativeSeparators (path + File::getSeparatorString() + name));
}

int readSettingsFile (void* buffer, int size, const String& name)
{
    const auto file = getSettingsFile (name);

    if (! file.existsAsFile())
        return -1;

    if (size <= 0)
        return (int) jmin ((int64) std::numeric_limits<int>::max(), file.getSize());

    if (buffer == nullptr)
        return -1;

    FileInputStream in (file);

    if (in.failedToOpen())
        return -1;

    return readUpTo (in, buffer, size);
}

bool writeSettingsFile (const void* data, int size, const String& name)
{
    const auto file = getSettingsFile (name);

    if (size == 0)
        return file != File() && file.deleteFile();

    if (size < 0 || data == nullptr)
        return false;

    return replaceFileContent (file, data, (size_t) size);
}

bool writeKeyedRecord (const String& key, const void* data, int size, const String& path)
{
    return writeKeyedRecordTo (keyedRecordFile (path), key, data, size);
}

int readKeyedRecord (const String& key, void* buffer, int size, const String& path)
{
    return readKeyedRecordFrom (keyedRecordFile (path), key, buffer, size);
}

bool writeKeyedRecordNamed (const String& key, const void* data, int size, const String& name)
{
    return writeKeyedRecordTo (getSettingsFile (name), key, data, size);
}

int readKeyedRecordNamed (const String& key, void* buffer, int size, const String& name)
{
    return readKeyedRecordFrom (getSettingsFile (name), key, buffer, size);
}

bool writeJsonFile (const var& value, const String& name)
{
    MemoryOutputStream text;
    text.writeString (JSON::toString (value, true, 15)); // includes the terminating zero byte

    return replaceFileContent (getSettingsFile (name), text.getData(), text.getDataSize());
}

File fileFromPath (const String& path)
{
    return resolve (withNativeSeparators (path));
}

File appDataFile (const String& relativePath)
{
    const auto appData = File::getSpecialLocation (File::userApplicationDataDirectory).getFullPathName();
    return resolve (withNativeSeparators (appData + File::getSeparatorString() + relativePath));
}

} // namespace juce
