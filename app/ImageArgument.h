#pragma once

#include <juce_core/juce_core.h>

/** The one thing the window takes from its command line: a firmware image to open, as a
    double-click, "Open with" or `device-updater IMAGE` give it.

    Only a command line of exactly one argument that names an existing regular file (or a link
    to one) counts; every other command line is ignored as a whole, so the window opens as if
    it had none. The file is not read here: whether it is a firmware image is for the screen
    to find out, as for a file chosen with Select File...

    Window-free; any thread.
*/
class ImageArgument final
{
public:
    /** The image `arguments` name (the program's own name left out, as
        JUCEApplicationBase::getCommandLineParameterArray gives them), with a relative path
        taken from `workingDirectory`; an empty juce::File when they name none.
    */
    static juce::File find (const juce::StringArray& arguments,
                            const juce::File& workingDirectory = juce::File::getCurrentWorkingDirectory());

    /// True for a regular file and a link that ends at one; false for folders, devices, pipes
    /// and sockets, which the image reader must never wait on.
    static bool isRegularFile (const juce::File& file);

private:
    ImageArgument() = delete;
};
