#include "cli/ImageArgument.h"

juce::File imageFileOf (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

juce::String whyNotAnImage (const juce::String& argument, const juce::File& file)
{
    if (! file.exists())
        return "'" + argument + "' does not exist; check the path of the firmware image.";

    if (file.isDirectory())
        return "'" + argument + "' is a folder; give the path of a firmware image file (*.bin).";

    if (! file.hasReadAccess())
        return "'" + argument + "' cannot be read; check its permissions.";

    return "'" + argument + "' is not a firmware image (a VEK DFU file of format 0 or 2); choose the .bin file made for the device.";
}
