#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A pop-up menu drawn flat by its own look-and-feel: a near-white background with
    optionally rounded corners, a blue highlight behind the item under the mouse, a fixed
    font height and thin two-tone separators.

    Items, ids and showing are PopupMenu's own. The look-and-feel lives inside the menu, so a
    menu that is being shown must not outlive its CustomMenu. Message thread only.
*/
class CustomMenu final : public juce::PopupMenu
{
public:
    /** The menu's look. Colours are set on the look-and-feel itself: the highlight
        (0xff328bfd) and the background (0xfeffffff); all others are LookAndFeel_V2's.
    */
    class LookAndFeelLocal final : public juce::LookAndFeel_V2
    {
    public:
        explicit LookAndFeelLocal (int cornerRadius);

        /// Typeface for item texts that are plain ASCII; none (the default) uses the default typeface.
        void setTypeface (juce::Typeface::Ptr newTypeface);
        juce::Typeface::Ptr getTypeface() const                   { return typeface; }

        /// Menu font height in pixels; the next drawing uses the new value. Initially 12.
        void setFontHeight (int newHeight) noexcept         { fontHeight = newHeight; }
        int getFontHeight() const noexcept                  { return fontHeight; }

        /// Radius of the background's and the highlight's corners and the separators' side inset.
        int getCornerRadius() const noexcept                { return cornerRadius; }

        /// The font height an item of `itemHeight` pixels allows: at most itemHeight / 1.3.
        static float fittedFontHeight (float fontHeight, int itemHeight) noexcept;

        /// The font an item's text is drawn with: the menu font, or the plain default
        /// typeface when the text has characters outside ASCII, fitted to the item height.
        juce::Font getItemFont (const juce::String& text, int itemHeight);

        juce::Font getPopupMenuFont() override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted,
                                bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;

    private:
        juce::Typeface::Ptr typeface;
        int fontHeight = 12;
        int cornerRadius = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLocal)
    };

    /// An empty menu drawn with its own look, whose corners have the given radius.
    explicit CustomMenu (int cornerRadius = 0);
    ~CustomMenu();

    /// Font height of the menu's items, in pixels.
    void setFontHeight (int newHeight) noexcept             { localLookAndFeel.setFontHeight (newHeight); }

    /// Typeface of the menu's ASCII-only item texts; nullptr for the default typeface.
    void setTypeface (juce::Typeface::Ptr newTypeface)            { localLookAndFeel.setTypeface (std::move (newTypeface)); }

    LookAndFeelLocal& getLookAndFeelLocal() noexcept        { return localLookAndFeel; }

private:
    LookAndFeelLocal localLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMenu)
};
