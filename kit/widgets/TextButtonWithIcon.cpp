/*
 * Paints a button in state-dependent colours and can fit its width to its text. JUCE calls the
 * look-and-feel, which casts the button back to TextButtonWithIcon and asks getStateColourId for
 * each colour, so background, outline and text follow the same state rules. The focus callbacks
 * keep the flag those rules read. Drawing and setTextWithAutoWidth share fontFor, so a text is
 * measured in the font chosen for drawing it.
 */
#include "kit/widgets/TextButtonWithIcon.h"

namespace
{
// Distance from a group's normal colour id to the id of another state. The values must match the
// order inside each group of four in ColourIds: normalTextColourId 0x2000005 plus 3 is
// disabledTextColourId 0x2000008.
enum StateOffset
{
    normalState   = 0,
    onState       = 1,
    focusedState  = 2,
    disabledState = 3
};
} // namespace

juce::Font TextButtonWithIcon::LookAndFeelLocal::fontFor (const TextButtonWithIcon& button, const juce::String& text,
                                                    int buttonHeight)
{
    const auto height = juce::jmax (12.0f, (float) buttonHeight * button.getFontFactor());
    // The two counts agree only when every character takes one UTF-8 byte; a single é has length 1
    // but 2 bytes, so such a text gets the default typeface.
    const bool isAsciiOnly = text.length() == (int) text.getNumBytesAsUTF8();

    if (auto face = button.getTypeface(); face != nullptr && isAsciiOnly)
        return juce::Font (face).withHeight (height);

    return juce::Font (height, juce::Font::plain);
}

void TextButtonWithIcon::LookAndFeelLocal::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour& backgroundColour,
                                                                 bool isMouseOverButton, bool isButtonDown)
{
    auto* owner = dynamic_cast<TextButtonWithIcon*> (&button);

    if (owner == nullptr)
    {
        juce::LookAndFeel_V2::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
        return;
    }

    const auto height = (float) button.getHeight();
    // The 1-pixel inset keeps the outline, which is centred on the shape's edge and reaches half a
    // pixel outside it, within the button. At height 32 and corner factor 0.5 the radius is 15.
    const juce::Rectangle<float> shape (1.0f, 1.0f, (float) button.getWidth() - 2.0f, height - 2.0f);
    const auto cornerSize = (height - 2.0f) * owner->getCornerFactor();

    g.setColour (button.findColour (owner->getStateColourId (normalOutlineColourId, isButtonDown)));
    g.drawRoundedRectangle (shape, cornerSize, 1.0f);

    g.setColour (button.findColour (owner->getStateColourId (normalBackgroundColourId, isButtonDown)));
    g.fillRoundedRectangle (shape, cornerSize);
}

juce::Font TextButtonWithIcon::LookAndFeelLocal::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (auto* owner = dynamic_cast<TextButtonWithIcon*> (&button))
        return fontFor (*owner, button.getButtonText(), buttonHeight);

    return juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

void TextButtonWithIcon::LookAndFeelLocal::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                           bool isMouseOverButton, bool isButtonDown)
{
    auto* owner = dynamic_cast<TextButtonWithIcon*> (&button);

    if (owner == nullptr)
    {
        juce::LookAndFeel_V2::drawButtonText (g, button, isMouseOverButton, isButtonDown);
        return;
    }

    const auto width = button.getWidth(), height = button.getHeight();
    const auto arrowUnit = height / 3;
    const auto textInset = (int) ((float) height * owner->getCornerFactor());

    g.setColour (button.findColour (owner->getStateColourId (normalTextColourId, button.isDown())));
    g.setFont (getTextButtonFont (button, height));

    auto textWidth = width - 2 * textInset;

    if (owner->isArrowShown())
    {
        const auto e = (float) arrowUnit, w = (float) width;
        juce::Path arrow;
        // At width 100 and height 30 the unit is 10: the corners are (90, 10), (70, 10) and (80,
        // 20), a triangle pointing down.
        arrow.addTriangle (w - e, e, w - 3.0f * e, e, w - 2.0f * e, 2.0f * e);
        g.fillPath (arrow);

        // At that size and corner factor 0.5 the text starts at 15 and is 100 - 30 - 15 = 55 wide,
        // so it ends at 70, where the arrow begins.
        textWidth = width - 3 * arrowUnit - textInset;
    }

    g.drawFittedText (button.getButtonText(), textInset, 0, textWidth, height,
                      juce::Justification::centred, 2, 0.0f);
}

TextButtonWithIcon::TextButtonWithIcon()
{
    setLookAndFeel (&localLookAndFeel);
    setDefaultColours();
}

TextButtonWithIcon::TextButtonWithIcon (const juce::String& buttonText, juce::Button::Listener* listener,
                                        float corner, bool arrow,
                                        juce::uint32 outlineArgb, juce::uint32 textArgb,
                                        juce::uint32 normalBackgroundArgb, juce::uint32 focusedBackgroundArgb,
                                        juce::uint32 pressedBackgroundArgb, juce::uint32)
    : TextButtonWithIcon()
{
    setButtonText (buttonText);

    if (listener != nullptr)
        addListener (listener);

    cornerFactor = corner;
    showArrow = arrow;

    // The delegated constructor has already set the defaults, so these loops only override. This
    // one covers all four outline ids, while the text loop stops at the focused id and leaves the
    // disabled text colour alone.
    for (int id = normalOutlineColourId; id <= disabledOutlineColourId; ++id)
        setColour (id, juce::Colour (outlineArgb));

    for (int id = normalTextColourId; id <= focusedTextColourId; ++id)
        setColour (id, juce::Colour (textArgb));

    setColour (normalBackgroundColourId, juce::Colour (normalBackgroundArgb));
    setColour (onBackgroundColourId, juce::Colour (pressedBackgroundArgb));
    setColour (focusedBackgroundColourId, juce::Colour (focusedBackgroundArgb));
}

TextButtonWithIcon::~TextButtonWithIcon()
{
    setLookAndFeel (nullptr);
}

void TextButtonWithIcon::setDefaultColours()
{
    // Reads the button's own look-and-feel at this moment; the results are copied into the button,
    // so later colour changes there do not reach it.
    const auto base = [this] (int id) { return localLookAndFeel.findColour (id); };

    setColour (normalBackgroundColourId, base (juce::TextButton::buttonColourId));
    setColour (onBackgroundColourId, base (juce::TextButton::buttonOnColourId));
    setColour (focusedBackgroundColourId, base (juce::TextButton::buttonColourId));
    setColour (disabledBackgroundColourId, juce::Colour (0xffeeeeee));
    setColour (normalTextColourId, base (juce::TextButton::textColourOffId));
    setColour (onTextColourId, base (juce::TextButton::textColourOnId));
    setColour (focusedTextColourId, base (juce::TextButton::textColourOffId));
    setColour (disabledTextColourId, juce::Colour (0xffdddddd));

    for (int id = normalOutlineColourId; id <= disabledOutlineColourId; ++id)
        setColour (id, juce::Colours::transparentBlack);
}

void TextButtonWithIcon::setTextWithAutoWidth (const juce::String& newText)
{
    if (newText == getButtonText())
        return;

    if (minimumWidth != 0)
    {
        // Measures newText because the button still holds the old one. With a range of 60 to 120,
        // a text 40 wide gives 60 and one 150 wide gives 120.
        const auto textWidth = LookAndFeelLocal::fontFor (*this, newText, getHeight()).getStringWidth (newText);
        setSize (juce::jmin (juce::jmax (textWidth, minimumWidth), maximumWidth), getHeight());
    }

    setButtonText (newText);
}

void TextButtonWithIcon::setAutoWidthRange (int minimum, int maximum) noexcept
{
    minimumWidth = minimum;
    maximumWidth = maximum;
}

void TextButtonWithIcon::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    repaint();
}

int TextButtonWithIcon::getStateColourId (int normalColourId, bool isPressed) const
{
    // The first match wins: a focused button that is held down takes the on colour, and a disabled
    // one ignores toggle and focus.
    if (! isEnabled())
        return normalColourId + disabledState;

    if (isPressed || getToggleState())
        return normalColourId + onState;

    return normalColourId + (focused ? focusedState : normalState);
}

void TextButtonWithIcon::focusGained (FocusChangeType)
{
    focused = true;
    repaint();
}

void TextButtonWithIcon::focusLost (FocusChangeType)
{
    focused = false;
    repaint();
}
