#pragma once

// What the settings-file tests share: the byte helpers and a fixture whose settings folder
// lies in a temporary Documents folder.

#include "kit/util/SettingsFiles.h"
#include "kit/TemporaryHome.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<juce::uint8>;

inline Bytes fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return Bytes (data, data + block.getSize());
}

inline void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    ASSERT_TRUE (file.appendData (bytes.data(), bytes.size()));
}

inline void putInt (Bytes& bytes, size_t offset, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = (juce::uint8) (value >> (8 * i));
}

inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Hidden files included: that is where a temporary file would be.
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

/// One class for the tests of every file (GoogleTest keeps one fixture class per suite).
class SettingsFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setSettingsLocation ("VEK_ODM/USB_HID_Updater", {});
    }

    juce::File settingsFolder() const
    {
        return home.getDocuments().getChildFile ("VEK_ODM").getChildFile ("USB_HID_Updater");
    }

    TemporaryHome home;
};
