#pragma once

#include <juce_core/juce_core.h>

/** The kit's settings files.

    One process-wide settings path names either a folder (for the functions that take a
    file name) or, for the keyed-record functions called without a path, a file. It is set
    once at start-up on the message thread and only read afterwards; none of these
    functions takes a lock.

    Path texts may use "/" or "\\"; both become the platform's separator. Every writer
    replaces its file atomically: the new content goes to a temporary file in the same
    folder, which then takes the old file's place, so an interrupted write leaves either
    the old content or the new one, never a truncated file.
*/

/// The current settings path; empty until one of the setters has run.
juce::String getSettingsPath();

/// Sets the settings path to the user's Documents folder, a separator, `folder` and a
/// separator followed by `name`, and creates the folder (Documents + folder) with its
/// missing parents. With an empty `name` the path names the folder and ends in a separator.
void setSettingsLocation (const juce::String& folder, const juce::String& name);

/// Creates a folder at `path` (with its parents) and makes `path` the settings path unchanged.
/// An empty `path` clears the settings path: the named operations then fail.
void setSettingsPath (const juce::String& path);

/// The file that a named operation uses: the settings path, a separator and `name`.
/// An invalid File while no settings path is set.
juce::File getSettingsFile (const juce::String& name);

/// Reads the named settings file.
/// Returns -1 when the file does not exist (or cannot be opened); when `size` <= 0, the
/// file's size in bytes; otherwise the number of bytes read into `buffer`, at most `size`.
int readSettingsFile (void* buffer, int size, const juce::String& name);

/// Replaces the named settings file's whole content with `size` bytes, creating missing
/// folders. A size of 0 deletes the file. Returns true when the file now holds the data.
bool writeSettingsFile (const void* data, int size, const juce::String& name);

/** Keyed-record file: one record per file, 32-bit little-endian integers:
    total file length (12 + K + D), key length K, K bytes of UTF-8 key, data length D, D bytes.
*/

/// Writes one keyed record into `path`, or into the settings path when `path` is empty,
/// replacing the whole file. Returns true when the file now holds the record.
bool writeKeyedRecord (const juce::String& key, const void* data, int size, const juce::String& path);

/// Reads the keyed record of `path` (or of the settings path when `path` is empty).
/// Returns -1 when the file is missing, its length field differs from its size, the key
/// is longer than 255 bytes or differs from `key` (case-sensitive), or the data length
/// does not match the bytes the file holds. Otherwise: when `size` <= 0 the data length;
/// else the number of data bytes copied into `buffer`, at most `size`.
int readKeyedRecord (const juce::String& key, void* buffer, int size, const juce::String& path);

/// writeKeyedRecord on the file `name` inside the settings folder.
bool writeKeyedRecordNamed (const juce::String& key, const void* data, int size, const juce::String& name);

/// readKeyedRecord on the file `name` inside the settings folder.
int readKeyedRecordNamed (const juce::String& key, void* buffer, int size, const juce::String& name);

/// Replaces the file `name` inside the settings folder with `value` as one-line JSON
/// (at most 15 decimal places) followed by one zero byte. Returns true on success.
bool writeJsonFile (const juce::var& value, const juce::String& name);

/// The file for a path text, separators made the platform's. A relative path is taken
/// from the current working directory; an empty one gives an invalid File.
juce::File fileFromPath (const juce::String& path);

/// The file at `relativePath` inside the user's application-data folder.
juce::File appDataFile (const juce::String& relativePath);
