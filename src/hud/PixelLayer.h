#pragma once

// What a view draws the same way frame after frame (a ground, a gradient,
// a frame, a caption, a glow) is drawn once into an image at the physical
// pixels the view is shown at, and then copied at whole pixels: no
// resampling and no gradient arithmetic per frame. The image stays valid
// while its key (the size, the scale, and whatever else it was drawn from)
// does not change.
//
// Message thread, or the thread that paints under the message-thread lock.

#include "hud/Theme.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace halc
{
// The scale from a view's units to the pixels `g` draws into (the editor's
// content scale times the display's).
inline float physicalScale (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) && s > 0.0f ? s : 1.0f;
}

// Where `view`'s origin falls within a device pixel when it is painted at
// `physical` device pixels per view unit: the fraction (0..1 on each axis)
// a picture drawn at device pixels is drawn in by, so that it lands on the
// window's pixel grid as the view does.
inline juce::Point<float> deviceFraction (const juce::Component& view, float physical)
{
    const auto* top = view.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&view, juce::Point<float>());
    const float ownScale = top->getLocalPoint (&view, juce::Point<float> (1.0f, 0.0f)).x - origin.x;
    const float deviceScale = ownScale > 0.0f ? physical / ownScale : 1.0f;
    const auto fraction = [] (float v) { return std::isfinite (v) ? v - std::floor (v) : 0.0f; };
    return { fraction (origin.x * deviceScale), fraction (origin.y * deviceScale) };
}

// A key that changes with any colour of the theme.
inline uint64_t themeKey (const Theme& t) noexcept
{
    uint64_t h = 1469598103934665603ull;
    for (const auto* c : { &t.bg, &t.bgLift, &t.bgLift2, &t.bgLift3, &t.bgDeep, &t.fg, &t.accent, &t.wind, &t.windDeep,
                           &t.rain, &t.insects, &t.insectsBright, &t.insectsDeep, &t.water, &t.horizon, &t.touch,
                           &t.paleInk, &t.warmInk, &t.skyNight, &t.skyDay, &t.skyGround, &t.windBright })
        h = (h ^ c->getARGB()) * 1099511628211ull;
    return h;
}

// Mixes a value into a key.
inline uint64_t mixKey (uint64_t key, uint64_t value) noexcept
{
    return (key ^ (value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2))) * 1099511628211ull;
}

class PixelLayer
{
public:
    // Whether the image holds what `key` describes at `scale` (and at the
    // sub-pixel `offset` of redraw).
    bool isCurrent (float scale, uint64_t key, juce::Point<float> offset = {}) const noexcept
    {
        return image.isValid() && scale == drawnScale && key == drawnKey && offset == drawnOffset;
    }

    // Draws the layer anew: an image of `width` x `height` view units at
    // `scale`, cleared, on which `draw` paints in view units (its origin the
    // image's top-left, moved `offset` device pixels right and down: where
    // the layer's origin falls between device pixels, see deviceFraction).
    // The image is reused while its pixel size holds.
    template <typename Draw>
    void redraw (float width, float height, float scale, uint64_t key, Draw&& draw,
                 juce::Image::PixelFormat format = juce::Image::ARGB, juce::Point<float> offset = {})
    {
        const int w = std::max (1, (int) std::ceil (width * scale + offset.x - 0.001f));
        const int h = std::max (1, (int) std::ceil (height * scale + offset.y - 0.001f));
        if (image.getWidth() != w || image.getHeight() != h || image.getFormat() != format)
            image = juce::Image (format, w, h, true, juce::SoftwareImageType());
        else
            image.clear (image.getBounds());
        drawnScale = scale;
        drawnKey = key;
        drawnOffset = offset;
        colourBytes.clear();
        alphaBytes.clear();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale).translated (offset));
        draw (g);
    }

    // Copies the image with its drawing origin at (x, y) in view units,
    // snapped to the nearest device pixel, at `opacity`.
    void blit (juce::Graphics& g, float x, float y, float opacity = 1.0f) const
    {
        if (! image.isValid() || opacity <= 0.0f)
            return;
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (std::min (opacity, 1.0f));
        stamp (g, x, y);
    }

    // The same without saving the graphics state: the caller has set the
    // resampling quality to low and the opacity (a run of sprites).
    void stamp (juce::Graphics& g, float x, float y) const
    {
        g.drawImageTransformed (image, juce::AffineTransform::translation (-drawnOffset)
                                           .scaled (1.0f / drawnScale)
                                           .translated (x, y));
    }

    // The image's size in view units.
    float width() const noexcept { return (float) image.getWidth() / drawnScale; }
    float height() const noexcept { return (float) image.getHeight() / drawnScale; }

    juce::Image image;
    // The image as the colour and the alpha of each byte of RGB rows, for a
    // painter that blends it byte by byte; emptied when the image is drawn
    // again, filled by that painter.
    std::vector<uint8_t> colourBytes, alphaBytes;

private:
    float drawnScale = 0.0f;
    uint64_t drawnKey = 0;
    juce::Point<float> drawnOffset;
};
} // namespace halc
