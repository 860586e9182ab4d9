/*
 * Gives a document window a title bar of its own: a dark strip with icon and title, and buttons
 * made from cross images. The window owns the SelfLookAndFeel that draws the bar, creates the
 * buttons and places them. It installs that look when constructed and detaches it before
 * destroying it.
 */
#include "style/MyDocumentWindow.h"

#include "BinaryData.h"

namespace
{
const juce::Colour titleBarColour (0xff333333);
const juce::Colour titleTextColour (0xffffffff);

juce::Image darkCross()
{
    // The cache finds the image by the address of its data, so windows can share one decoded copy.
    return juce::ImageCache::getFromMemory (BinaryData::close_dark_png, BinaryData::close_dark_pngSize);
}

juce::Image lightCross()
{
    return juce::ImageCache::getFromMemory (BinaryData::close_light_png, BinaryData::close_light_pngSize);
}

/// An unnamed image button that scales its images to its size, keeps their proportions and
/// reacts over its whole area; a missing hover or pressed image falls back to the state before.
juce::ImageButton* createCrossButton (const juce::Image& normal, const juce::Image& over)
{
    const auto none = juce::Colours::transparentBlack;
    // The caller takes over the new button; through createDocumentWindowButton it passes on to the
    // window.
    auto* button = new juce::ImageButton();
    button->setImages (false, true, true,
                       normal, 1.0f, none,
                       over, 1.0f, none,
                       juce::Image(), 1.0f, none,
                       0.0f);
    return button;
}
} // namespace

//==============================================================================
void MyDocumentWindow::SelfLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window,
                                                                    juce::Graphics& g, int w, int h,
                                                                    int titleSpaceX, int titleSpaceW,
                                                                    const juce::Image* icon,
                                                                    bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    const bool isActive = window.isActiveWindow();

    g.setColour (titleBarColour);
    g.fillAll();

    const juce::Font font ((float) h * 0.5f, juce::Font::plain);
    g.setFont (font);

    // An image without pixels is no icon: its height would divide the width below.
    const bool hasIcon = icon != nullptr && icon->isValid();
    const int iconH = hasIcon ? (int) font.getHeight() : 0;
    // Multiplied before dividing, so that integer division does not lose the proportions: an icon
    // of 32 x 16 at a height of 14 becomes 32 * 14 / 16 = 28 wide, plus 4 for the gap to the
    // title.
    const int iconW = hasIcon ? icon->getWidth() * iconH / icon->getHeight() + 4 : 0;

    // Icon and title are measured together, so they are centred as one group and cut to the title
    // space when too wide.
    int textW = juce::jmin (titleSpaceW, font.getStringWidth (window.getName()) + iconW);
    int textX = drawTitleTextOnLeft ? titleSpaceX
                                    : juce::jmax (titleSpaceX, (w - textW) / 2);

    // Centring uses the whole bar, which can push the group under the buttons. With w = 300, a
    // title space from 10 to 210 and a group 150 wide, it would start at 75 and end at 225, so it
    // moves back to 60.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (hasIcon)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH,
                           juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // Setting the colour also replaces the opacity chosen for the icon, so the title is drawn at
    // full strength in an inactive window too.
    g.setColour (titleTextColour);
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* MyDocumentWindow::SelfLookAndFeel::createDocumentWindowButton (int buttonType)
{
    switch (buttonType)
    {
        // Close changes from the dark to the light cross under the mouse; an unknown button type
        // gets no button.
        case juce::DocumentWindow::closeButton:     return createCrossButton (darkCross(), lightCross());
        case juce::DocumentWindow::minimiseButton:
        case juce::DocumentWindow::maximiseButton:  return createCrossButton (darkCross(), {});
        default:                                    return nullptr;
    }
}

void MyDocumentWindow::SelfLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&,
                                                                       int titleBarX, int titleBarY,
                                                                       int titleBarW, int titleBarH,
                                                                       juce::Button* minimiseButton,
                                                                       juce::Button* maximiseButton,
                                                                       juce::Button* closeButton,
                                                                       bool positionTitleBarButtonsOnLeft)
{
    // Seven eighths of the bar's height: a bar 32 high gives cells 28 wide.
    const int buttonW = titleBarH - titleBarH / 8;
    const int step = positionTitleBarButtonsOnLeft ? buttonW : -buttonW;

    // On the right a quarter of a cell stays free at the edge: in a bar 300 wide starting at 0,
    // close gets its cell at 300 - 28 - 7 = 265.
    int x = positionTitleBarButtonsOnLeft ? titleBarX + 4
                                          : titleBarX + titleBarW - buttonW - buttonW / 4;

    if (closeButton != nullptr)
    {
        // The cross is smaller than its neighbours: 70 % of the cell, centred in it.
        closeButton->setBounds ((int) (x + buttonW * 0.3 * 0.5),
                                (int) (titleBarY + titleBarH * 0.3 * 0.5),
                                (int) (buttonW * 0.7),
                                (int) (titleBarH * 0.7));

        // Moves by a whole cell although the cross is smaller. On the right a further quarter cell
        // separates close from its neighbour, which then starts at 265 - 35 = 230.
        x += positionTitleBarButtonsOnLeft ? buttonW : -(buttonW + buttonW / 4);
    }

    // Placement runs outwards from close. On the left the order reads close, minimise, maximise;
    // on the right, from left to right, minimise, maximise, close. A button that is null takes no
    // space.
    auto* next = positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton;
    auto* last = positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton;

    if (next != nullptr)
    {
        next->setBounds (x, titleBarY, buttonW, titleBarH);
        x += step;
    }

    if (last != nullptr)
        last->setBounds (x, titleBarY, buttonW, titleBarH);
}

//==============================================================================
MyDocumentWindow::MyDocumentWindow (const juce::String& title, int buttonsWanted, bool addToDesktop)
    : juce::DocumentWindow (title, juce::Colours::transparentBlack, buttonsWanted, addToDesktop),
      selfLookAndFeel (std::make_unique<SelfLookAndFeel>())
{
    // Setting the look rebuilds the title-bar buttons through it.
    setLookAndFeel (selfLookAndFeel.get());
}

MyDocumentWindow::~MyDocumentWindow()
{
    // Detached first, because the window keeps a pointer to the look and the base class destructor
    // still runs after this body.
    setLookAndFeel (nullptr);
    selfLookAndFeel.reset();
}
