#include "kit/widgets/TextButtonWithIcon.h"

namespace juce
{

namespace
{
enum StateOffset
{
    normalState   = 0,
    onState       = 1,
    focusedState  = 2,
    disabledState = 3
};
} // namespace

Font TextButtonWithIcon::LookAndFeelLocal::fontFor (const TextButtonWithIcon& button, const String& text,
                                                    int buttonHeight)
{
    const auto height = jmax (12.0f, (float) buttonHeight * button.getFontFactor());
    const bool isAsciiOnly = text.length() == (int) text.getNumBytesAsUTF8();

    if (auto face = button.getTypeface(); face != nullptr && isAsciiOnly)
        return Font (face).withHeight (height);

    return Font (height, Font::plain);
}

void TextButtonWithIcon::LookAndFeelLocal::drawButtonBackground (Graphics& g, Button& button,
                                                                 const Colour& backgroundColour,
                                                                 bool isMouseOverButton, bool isButtonDown)
{
    auto* owner = dynamic_cast<TextButtonWithIcon*> (&button);

    if (owner == nullptr)
    {
        LookAndFeel_V2::drawButtonBackground (g, button, backgroundColour, isMouseOverButton, isButtonDown);
        return;
    }

    const auto height = (float) button.getHeight();
    const Rectangle<float> shape (1.0f, 1.0f, (float) button.getWidth() - 2.0f, height - 2.0f);
    const auto cornerSize = (height - 2.0f) * owner->getCornerFactor();

    g.setColour (button.findColour (owner->getStateColourId (normalOutlineColourId, isButtonDown)));
    g.drawRoundedRectangle (shape, cornerSize, 1.0f);

    g.setColour (button.findColour (owner->getStateColourId (normalBackgroundColourId, isButtonDown)));
    g.fillRoundedRectangle (shape, cornerSize);
}

Font TextButtonWithIcon::LookAndFeelLocal::getTextButtonFont (TextButton& button, int buttonHeight)
{
    if (auto* owner = dynamic_cast<TextButtonWithIcon*> (&button))
        return fontFor (*owner, button.getButtonText(), buttonHeight);

    return LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
}

void TextButtonWithIcon::LookAndFeelLocal::drawButtonText (Graphics& g, TextButton& button,
                                                           bool isMouseOverButton, bool isButtonDown)
{
    auto* owner = dynamic_cast<TextButtonWithIcon*> (&button);

    if (owner == nullptr)
    {
        LookAndFeel_V2::drawButtonText (g, button, isMouseOverButton, isButtonDown);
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
        Path arrow;
        arrow.addTriangle (w - e, e, w - 3.0f * e, e, w - 2.0f * e, 2.0f * e);
        g.fillPath (arrow);

        textWidth = width - 3 * arrowUnit - textInset;
    }

    g.drawFittedText (button.getButtonText(), textInset, 0, textWidth, height,
                      Justification::centred, 2, 0.0f);
}

TextButtonWithIcon::TextButtonWithIcon()
{
    setLookAndFeel (&localLookAndFeel);
    setDefaultColours();
}

TextButtonWithIcon::TextButtonWithIcon (const String& buttonText, Button::Listener* listener,
                                        float corner, bool arrow,
                                        uint32 outlineArgb, uint32 textArgb,
                                        uint32 normalBackgroundArgb, uint32 focusedBackgroundArgb,
                                        uint32 pressedBackgroundArgb, uint32)
    : TextButtonWithIcon()
{
    setButtonText (buttonText);

    if (listener != nullptr)
        addListener (listener);

    cornerFactor = corner;
    showArrow = arrow;

    for (int id = normalOutlineColourId; id <= disabledOutlineColourId; ++id)
        setColour (id, Colour (outlineArgb));

    for (int id = normalTextColourId; id <= focusedTextColourId; ++id)
        setColour (id, Colour (textArgb));

    setColour (normalBackgroundColourId, Colour (normalBackgroundArgb));
    setColour (onBackgroundColourId, Colour (pressedBackgroundArgb));
    setColour (focusedBackgroundColourId, Colour (focusedBackgroundArgb));
}

TextButtonWithIcon::~TextButtonWithIcon()
{
    setLookAndFeel (nullptr);
}

void TextButtonWithIcon::setDefaultColours()
{
    const auto base = [this] (int id) { return localLookAndFeel.findColour (id); };

    setColour (normalBackgroundColourId, base (TextButton::buttonColourId));
    setColour (onBackgroundColourId, base (TextButton::buttonOnColourId));
    setColour (focusedBackgroundColourId, base (TextButton::buttonColourId));
    setColour (disabledBackgroundColourId, Colour (0xffeeeeee));
    setColour (normalTextColourId, base (TextButton::textColourOffId));
    setColour (onTextColourId, base (TextButton::textColourOnId));
    setColour (focusedTextColourId, base (TextButton::textColourOffId));
    setColour (disabledTextColourId, Colour (0xffdddddd));

    for (int id = normalOutlineColourId; id <= disabledOutlineColourId; ++id)
        setColour (id, Colours::transparentBlack);
}

void TextButtonWithIcon::setTextWithAutoWidth (const String& newText)
{
    if (newText == getButtonText())
        return;

    if (minimumWidth != 0)
    {
        const auto textWidth = LookAndFeelLocal::fontFor (*this, newText, getHeight()).getStringWidth (newText);
        setSize (jmin (jmax (textWidth, minimumWidth), maximumWidth), getHeight());
    }

    setButtonText (newText);
}

void TextButtonWithIcon::setAutoWidthRange (int minimum, int maximum) noexcept
{
    minimumWidth = minimum;
    maximumWidth = maximum;
}

void TextButtonWithIcon::setTypeface (Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    repaint();
}

int TextButtonWithIcon::getStateColourId (int normalColourId, bool isPressed) const
{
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

} // namespace juce
