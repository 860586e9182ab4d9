#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/// Drawing helpers shared by the kit's widget tests.
namespace kitdrawing
{

/// Plain colours that the widget tests paint with and look for.
inline const juce::Colour red (0xffff0000), blue (0xff0000ff), green (0xff00ff00), yellow (0xffffff00);

inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

inline juce::Image solidImage (juce::Colour colour, int width, int height)
{
    auto image = blankImage (width, height);
    image.clear (image.getBounds(), colour);
    return image;
}

/// Forgets the pictures ImageCache decoded from memory blocks that are gone: it knows them
/// by address, and a new block may live where an old one did.
inline void forgetDecodedPictures()
{
    juce::ImageCache::releaseUnusedImages();
}

/// `image` encoded as PNG, the way the widgets take their pictures from memory.
inline juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return block;
}

/// The component painted as it would be on screen, effects included.
inline juce::Image paintedComponent (juce::Component& component)
{
    auto image = blankImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/// Premultiplied storage and path edges leave a few steps of rounding in every channel.
inline bool isClose (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

/// Whether two images of the same size hold the same pixels.
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

inline bool isBlank (juce::Colour c)    { return c.getAlpha() == 0; }

/// Bounds of every pixel with an alpha above `threshold` inside `area`; empty when none.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, int threshold = 40)
{
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right < left)
        return {};

    return { left, top, right - left + 1, bottom - top + 1 };
}

inline juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    return inkBounds (image, image.getBounds());
}

} // namespace kitdrawing
