#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button drawn by its own look-and-feel as a rounded shape with a 1-pixel outline,
    its text centred (two lines at most) and, optionally, a small downward arrow at the right.

    Background, text and outline each take one of four state colours, chosen in this order:
    disabled, pressed or toggled on, focused (keyboard focus), normal. Hovering changes nothing.
    Message thread only.
*/
class TextButtonWithIcon final : public juce::TextButton
{
public:
    /// The state colours, set with setColour. The first of each group is the normal state;
    /// then pressed or toggled on, focused, disabled.
    enum ColourIds
    {
        normalBackgroundColourId   = 0x2000001,
        onBackgroundColourId       = 0x2000002,
        focusedBackgroundColourId  = 0x2000003,
        disabledBackgroundColourId = 0x2000004,
        normalTextColourId         = 0x2000005,
        onTextColourId             = 0x2000006,
        focusedTextColourId        = 0x2000007,
        disabledTextColourId       = 0x2000008,
        normalOutlineColourId      = 0x2000009,
        onOutlineColourId          = 0x200000A,
        focusedOutlineColourId     = 0x200000B,
        disabledOutlineColourId    = 0x200000C
    };

    class LookAndFeelLocal final : public juce::LookAndFeel_V2
    {
    public:
        LookAndFeelLocal() = default;

        /// Height max(12, buttonHeight x font factor); the button's typeface when it has one
        /// and `text` is plain ASCII, else the default typeface.
        static juce::Font fontFor (const TextButtonWithIcon&, const juce::String& text, int buttonHeight);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool isMouseOverButton, bool isButtonDown) override;

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLocal)
    };

    /// An unnamed button with the default colours and the arrow shown.
    TextButtonWithIcon();

    /** A button showing `buttonText` that reports clicks to `listener` (may be nullptr), with
        the shape's corner radius `cornerFactor` x (height - 2), the arrow when `showArrow`,
        `outlineArgb` as the outline of every state, `textArgb` as the text colour of every
        state but the disabled one, and the backgrounds of the normal, focused and pressed
        states. The disabled state keeps its default colours; the last argument is not used.
    */
    TextButtonWithIcon (const juce::String& buttonText, juce::Button::Listener* listener,
                        float cornerFactor, bool showArrow,
                        juce::uint32 outlineArgb, juce::uint32 textArgb,
                        juce::uint32 normalBackgroundArgb, juce::uint32 focusedBackgroundArgb,
                        juce::uint32 pressedBackgroundArgb, juce::uint32 unused = 0);

    ~TextButtonWithIcon() override;

    /// Sets the text. While a minimum width is set (see setAutoWidthRange) the button's
    /// width first becomes the text's width in the button font, limited to that range.
    /// Nothing happens when the text is the current one.
    void setTextWithAutoWidth (const juce::String& newText);

    /// The width range of setTextWithAutoWidth; a minimum of 0 turns automatic width off.
    /// The maximum should not be below the minimum: it is applied last.
    void setAutoWidthRange (int minimumWidth, int maximumWidth) noexcept;

    /// Typeface for plain-ASCII texts; nullptr (the default) uses the default typeface.
    void setTypeface (juce::Typeface::Ptr newTypeface);
    juce::Typeface::Ptr getTypeface() const                       { return typeface; }

    /// Colour id of the current state, counted from the normal id of a group
    /// (normalBackgroundColourId, normalTextColourId or normalOutlineColourId).
    int getStateColourId (int normalColourId, bool isPressed) const;

    bool isFocused() const noexcept                         { return focused; }
    bool isArrowShown() const noexcept                      { return showArrow; }
    float getCornerFactor() const noexcept                  { return cornerFactor; }
    float getFontFactor() const noexcept                    { return fontFactor; }

    LookAndFeelLocal& getLookAndFeelLocal() noexcept        { return localLookAndFeel; }

protected:
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void setDefaultColours();

    LookAndFeelLocal localLookAndFeel;
    bool focused = false;
    juce::Typeface::Ptr typeface;
    bool showArrow = true;
    float cornerFactor = 0.5f;
    float fontFactor = 0.6f;
    int minimumWidth = 0, maximumWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButtonWithIcon)
};
