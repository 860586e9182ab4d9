/*
 * Keeps small settings files under one process-wide path: raw bytes, keyed records and JSON. The
 * setters fill settingsPathStorage, getSettingsFile and keyedRecordFile turn it into a File, and
 * the readers and writers work on that. All writers end in replaceFileContent, which swaps in a
 * finished temporary file. Without a settings path the File is invalid, which makes writers return
 * false and readers -1, so a setter has to run before the named operations.
 */
#include "kit/util/SettingsFiles.h"

#include <limits>

namespace
{
    // Lengths are stored as 32-bit integers and returned as int, so a whole record must fit into
    // 2147483647 bytes.
    constexpr juce::int64 maxRecordLength = std::numeric_limits<juce::int32>::max();
    // The longest key the reader accepts, and the size of its buffer on the stack.
    constexpr int maxReadableKeyLength = 255;
    // Three 4-byte integers: total length, key length and data length.
    constexpr int recordFixedBytes = 12;

    // A static inside a function is built on first use, so the path exists even for callers that
    // run during static initialisation.
    juce::String& settingsPathStorage()
    {
        static juce::String path;
        return path;
    }

    juce::String withNativeSeparators (const juce::String& path)
    {
       #if JUCE_WINDOWS
        return path.replaceCharacter ('/', '\\');
       #else
        return path.replaceCharacter ('\\', '/');
       #endif
    }

    /** A path text (native separators) as a File; relative texts start at the working directory. */
    juce::File resolve (const juce::String& path)
    {
        // Without this test an empty text would name the working directory itself. An absolute
        // text passes through getChildFile unchanged.
        if (path.isEmpty())
            return {};

        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** Reads until `size` bytes have arrived or the stream ends; returns the count. */
    int readUpTo (juce::InputStream& in, void* buffer, int size)
    {
        auto* dest = static_cast<char*> (buffer);
        int done = 0;

        while (done < size)
        {
            // A stream may deliver less than asked before its end, so the loop goes on until
            // nothing more comes. An error also ends it, and the caller sees that as a short
            // count.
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
    bool replaceFileContent (const juce::File& target, const void* data, size_t size)
    {
        if (target == juce::File() || target.isDirectory())
            return false;

        // Succeeds when the folder is already there, so every write also restores a folder that
        // was deleted meanwhile.
        if (! target.getParentDirectory().createDirectory().wasOk())
            return false;

        // Lies in the target's folder, so the final step is a rename within one volume. Its
        // destructor deletes the temporary file on the early returns below.
        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

        {
            // No stream buffer: every write reports a short write at once.
            juce::FileOutputStream out (temp.getFile(), 0);

            if (out.failedToOpen())
                return false;

            if (size > 0 && ! out.write (data, size))
                return false;

            out.flush();

            // A failed flush shows only in the stream's status; without this test incomplete
            // content could replace the good file.
            if (out.getStatus().failed())
                return false;
        }

        // The inner scope has closed the stream by now, which Windows needs before the file can be
        // renamed.
        return temp.getFile().replaceFileIn (target);
    }

    // Builds the whole record in memory and hands it over in one piece. Key "ab" with 5 data bytes
    // gives 12 + 2 + 5 = 19: the fields 19 and 2, the key, the field 5, then the data. A null
    // `data` is accepted when `size` is 0.
    bool writeKeyedRecordTo (const juce::File& file, const juce::String& key, const void* data, int size)
    {
        if (size < 0 || (size > 0 && data == nullptr))
            return false;

        const auto keyLength = (juce::int64) key.getNumBytesAsUTF8();
        // keyLength is 64 bits wide, so the sum cannot overflow before it is compared with the
        // limit.
        const auto total = recordFixedBytes + keyLength + size;

        if (total > maxRecordLength)
            return false;

        juce::MemoryOutputStream record ((size_t) total);
        record.writeInt ((int) total);
        record.writeInt ((int) keyLength);
        record.write (key.toRawUTF8(), (size_t) keyLength);
        record.writeInt (size);

        if (size > 0)
            record.write (data, (size_t) size);

        return replaceFileContent (file, record.getData(), record.getDataSize());
    }

    // Checks each length against the real file size before relying on it, so a cut or foreign file
    // gives -1 rather than partial data. The buffer is written to only after all checks have
    // passed.
    int readKeyedRecordFrom (const juce::File& file, const juce::String& key, void* buffer, int size)
    {
        if (! file.existsAsFile())
            return -1;

        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return -1;

        const auto fileSize = in.getTotalLength();

        if (fileSize < recordFixedBytes || fileSize > maxRecordLength)
            return -1;

        juce::uint8 header[8] = {};

        if (readUpTo (in, header, (int) sizeof (header)) != (int) sizeof (header))
            return -1;

        // The fields are read as unsigned and widened, so they are never negative here: four 0xff
        // bytes become 4294967295 and fail the tests below.
        const auto total = (juce::int64) juce::ByteOrder::littleEndianInt (header);
        const auto keyLength = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);

        // The key length has to be bounded before the read below, since keyBytes holds 255 bytes.
        if (total != fileSize || keyLength > maxReadableKeyLength
             || recordFixedBytes + keyLength > fileSize)
            return -1;

        char keyBytes[maxReadableKeyLength] = {};

        if (readUpTo (in, keyBytes, (int) keyLength) != (int) keyLength)
            return -1;

        if (juce::String::createStringFromData (keyBytes, (int) keyLength) != key)
            return -1;

        juce::uint8 lengthField[4] = {};

        if (readUpTo (in, lengthField, (int) sizeof (lengthField)) != (int) sizeof (lengthField))
            return -1;

        // The data length must account for exactly the bytes that follow it.
        const auto dataLength = (juce::int64) juce::ByteOrder::littleEndianInt (lengthField);

        if (recordFixedBytes + keyLength + dataLength != fileSize)
            return -1;

        // A size query, answered after the full check of the record. The cast is lossless, as the
        // data is shorter than the file, which is at most maxRecordLength.
        if (size <= 0)
            return (int) dataLength;

        if (buffer == nullptr)
            return -1;

        // A small buffer gets the beginning of the data: with 100 bytes stored and `size` 40, 40
        // are copied and 40 is returned.
        return readUpTo (in, buffer, (int) juce::jmin ((juce::int64) size, dataLength));
    }

    /** The file of the unnamed keyed-record operations: `path`, or the settings path itself. */
    juce::File keyedRecordFile (const juce::String& path)
    {
        return fileFromPath (path.isNotEmpty() ? path : getSettingsPath());
    }
} // namespace

juce::String getSettingsPath()
{
    return settingsPathStorage();
}

void setSettingsLocation (const juce::String& folder, const juce::String& name)
{
    // Windows names no Documents folder while the one it has on record does not exist: the
    // settings then go to the user's home folder rather than to the root of the drive.
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();

    if (documents.isEmpty())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    const auto separator = juce::File::getSeparatorString();
    const auto folderPath = documents + separator + withNativeSeparators (folder);

    // The path is set whether or not the folder can be created; a writer tries again to create it.
    settingsPathStorage() = folderPath + separator + withNativeSeparators (name);
    resolve (folderPath).createDirectory();
}

void setSettingsPath (const juce::String& path)
{
    if (path.isNotEmpty())
        resolve (withNativeSeparators (path)).createDirectory();

    // Stored as given; separators are converted each time the path is used.
    settingsPathStorage() = path;
}

juce::File getSettingsFile (const juce::String& name)
{
    const auto path = getSettingsPath();

    // Otherwise the text would be a separator and `name`, a file in the root folder.
    if (path.isEmpty())
        return {};

    return resolve (withNativeSeparators (path + juce::File::getSeparatorString() + name));
}

int readSettingsFile (void* buffer, int size, const juce::String& name)
{
    const auto file = getSettingsFile (name);

    if (! file.existsAsFile())
        return -1;

    // The size is capped at 2147483647 because the result is an int.
    if (size <= 0)
        return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), file.getSize());

    if (buffer == nullptr)
        return -1;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return -1;

    return readUpTo (in, buffer, size);
}

bool writeSettingsFile (const void* data, int size, const juce::String& name)
{
    const auto file = getSettingsFile (name);

    // deleteFile also succeeds when there is no such file, so deleting twice returns true. For the
    // same reason the invalid File needs its own test, or a missing settings path would pass as
    // success.
    if (size == 0)
        return file != juce::File() && file.deleteFile();

    if (size < 0 || data == nullptr)
        return false;

    return replaceFileContent (file, data, (size_t) size);
}

bool writeKeyedRecord (const juce::String& key, const void* data, int size, const juce::String& path)
{
    return writeKeyedRecordTo (keyedRecordFile (path), key, data, size);
}

int readKeyedRecord (const juce::String& key, void* buffer, int size, const juce::String& path)
{
    return readKeyedRecordFrom (keyedRecordFile (path), key, buffer, size);
}

bool writeKeyedRecordNamed (const juce::String& key, const void* data, int size, const juce::String& name)
{
    return writeKeyedRecordTo (getSettingsFile (name), key, data, size);
}

int readKeyedRecordNamed (const juce::String& key, void* buffer, int size, const juce::String& name)
{
    return readKeyedRecordFrom (getSettingsFile (name), key, buffer, size);
}

bool writeJsonFile (const juce::var& value, const juce::String& name)
{
    juce::MemoryOutputStream text;
    text.writeString (juce::JSON::toString (value, true, 15)); // includes the terminating zero byte

    // getDataSize counts the zero byte too, so it is part of the file.
    return replaceFileContent (getSettingsFile (name), text.getData(), text.getDataSize());
}

juce::File fileFromPath (const juce::String& path)
{
    // Converted before resolving, since on Linux a backslash is an ordinary character and "a\b"
    // would be one file name instead of b in folder a.
    return resolve (withNativeSeparators (path));
}

juce::File appDataFile (const juce::String& relativePath)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
    // The application-data path is absolute, so the working directory plays no part here.
    return resolve (withNativeSeparators (appData + juce::File::getSeparatorString() + relativePath));
}
