/*
 * Listens to the desktop's focus changes from construction to destruction and passes the focus
 * from a file dialog to its first showing text box.
 */
#include "ui/FileDialogFocus.h"

FileDialogFocus::FileDialogFocus()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FileDialogFocus::~FileDialogFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

juce::TextEditor* FileDialogFocus::firstTextBoxIn (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (child); box != nullptr && box->isShowing())
            return box;

        if (auto* inner = firstTextBoxIn (*child))
            return inner;
    }

    return nullptr;
}

// Grabbing the focus brings a further call with the text box as `focused`; the cast then fails,
// which ends the chain.
void FileDialogFocus::globalFocusChanged (juce::Component* focused)
{
    // Only the dialog's window itself: a part of it the user moved to keeps the focus.
    if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (focused))
        if (auto* nameBox = firstTextBoxIn (*dialog))
            nameBox->grabKeyboardFocus();
}
