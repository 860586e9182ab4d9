#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes JUCE's own file dialog (where the desktop has no dialog of its own) work from the
    keyboard: when the dialog's window takes the focus itself, which leaves none of its parts
    focused and every key unheard, its file name box takes it, so that a path typed and Return
    choose the file and Tab reaches the list and the buttons from there.

    Watches the desktop's focus while it lives. Message thread only.
*/
class FileDialogFocus final : private juce::FocusChangeListener
{
public:
    FileDialogFocus();
    ~FileDialogFocus() override;

    /// The first text box inside `parent`, depth first, that is showing; null when none is.
    static juce::TextEditor* firstTextBoxIn (juce::Component& parent);

private:
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE (FileDialogFocus)
};
