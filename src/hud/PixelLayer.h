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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

// Byte planes: an ARGB image laid out like the bytes of RGB rows, each
// byte with its premultiplied colour and its alpha. Blending such planes
// into an RGB image is the same sum on every byte, which the compiler does
// many bytes at a time, and it gives what the framework's own blend of the
// image gives.

// The framework's opacity of an alpha in 0..1: its byte plus one (0 when
// nothing is drawn: zero, negative or not a number).
inline uint32_t opacityOf (float alpha) noexcept
{
    const float a = std::isfinite (alpha) ? std::min (1.0f, std::max (0.0f, alpha)) : 0.0f;
    const int byte = juce::roundToInt (a * 255.0f);
    return byte > 0 ? (uint32_t) byte + 1u : 0u;
}

// An ARGB image at opacity k (1..256) as its colour and alpha planes.
inline void splitArgb (const juce::Image& image, uint32_t k, std::vector<uint8_t>& colour, std::vector<uint8_t>& alpha)
{
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const size_t bytes = (size_t) src.width * (size_t) src.height * 3u;
    colour.resize (bytes);
    alpha.resize (bytes);
    size_t i = 0;
    for (int row = 0; row < src.height; ++row)
    {
        const auto* p = src.getLinePointer (row);
        if (k >= 256u)
        {
            // As it is: the common case, kept free of the scaling.
            for (int x = 0; x < src.width; ++x, p += src.pixelStride, i += 3)
            {
                colour[i] = p[0];
                colour[i + 1] = p[1];
                colour[i + 2] = p[2];
                alpha[i] = alpha[i + 1] = alpha[i + 2] = p[3];
            }
            continue;
        }
        for (int x = 0; x < src.width; ++x, p += src.pixelStride)
        {
            const auto a = (uint8_t) ((p[3] * k) >> 8);
            for (int c = 0; c < 3; ++c, ++i)
            {
                colour[i] = (uint8_t) ((p[c] * k) >> 8);
                alpha[i] = a;
            }
        }
    }
}

// Colour bytes with their alphas over image bytes: colour + d * (256 -
// alpha) / 256 rounded down as the framework blends (PixelBytes.cpp).
void blendBytes (uint8_t* __restrict d, const uint8_t* __restrict colour, const uint8_t* __restrict alpha,
                 int count) noexcept;
// The same at opacity k (1..256), as the framework blends an ARGB image:
// colour and alpha scaled by k / 256 rounded down.
void blendBytes (uint8_t* __restrict d, const uint8_t* __restrict colour, const uint8_t* __restrict alpha, int count,
                 uint32_t k) noexcept;
// Two layers' bytes over image bytes, the second over the first, in one
// pass: what blendBytes of each in turn gives.
void blendBytesTwice (uint8_t* __restrict d, const uint8_t* __restrict colour1, const uint8_t* __restrict alpha1,
                      const uint8_t* __restrict colour2, const uint8_t* __restrict alpha2, int count) noexcept;
// One premultiplied colour over `count` RGB pixels, as the framework
// blends a colour.
void blendColourBytes (uint8_t* __restrict d, int count, juce::PixelARGB colour) noexcept;

class PixelLayer
{
public:
    // Whether the image holds what `key` describes at `scale` (and at the
    // sub-pixel `offset` of redraw).
    bool isCurrent (float scale, uint64_t key, juce::Point<float> offset = {}) const noexcept
    {
        return (image.isValid() || bytesWidth > 0) && scale == drawnScale && key == drawnKey && offset == drawnOffset;
    }

    // The pixels of a layer of `width` x `height` view units at `scale`
    // (moved `offset` device pixels): what redraw makes its image.
    static juce::Point<int> pixelSize (float width, float height, float scale, juce::Point<float> offset = {}) noexcept
    {
        return { std::max (1, (int) std::ceil (width * scale + offset.x - 0.001f)),
                 std::max (1, (int) std::ceil (height * scale + offset.y - 0.001f)) };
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
        const auto size = pixelSize (width, height, scale, offset);
        const int w = size.x, h = size.y;
        if (image.getWidth() != w || image.getHeight() != h || image.getFormat() != format)
            image = juce::Image (format, w, h, true, juce::SoftwareImageType());
        else
            image.clear (image.getBounds());
        drawnScale = scale;
        drawnKey = key;
        drawnOffset = offset;
        bytesWidth = bytesHeight = 0;
        colourBytes.clear();
        alphaBytes.clear();
        rowSpans.clear();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale).translated (offset));
        draw (g);
    }

    // Makes the layer's byte planes anew without an image, for a layer only
    // ever blended byte by byte (blendInto) and cheap to compute directly:
    // `w` x `h` device pixels drawn at `scale`, whose planes (not cleared:
    // every byte is left to it) `fill (colourBytes, alphaBytes)` writes.
    // The image is let go (blit draws nothing until redraw is called).
    template <typename Fill>
    void redrawBytes (int w, int h, float scale, uint64_t key, Fill&& fill)
    {
        w = std::max (1, w);
        h = std::max (1, h);
        image = {};
        drawnScale = scale;
        drawnKey = key;
        drawnOffset = {};
        bytesWidth = w;
        bytesHeight = h;
        colourBytes.resize (3u * (size_t) w * (size_t) h);
        alphaBytes.resize (3u * (size_t) w * (size_t) h);
        fill (colourBytes.data(), alphaBytes.data());
        makeSpans();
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

    // Blends the image at opacity k (0..256, 0: nothing) over the RGB
    // pixels of `frame` with its top-left at pixel (x, y), inside `clip`
    // (in the frame's pixels) only, as the framework draws it at whole
    // pixels: the first pixel of each row it covers at k, the rest of the
    // row at 255/256 of k. The byte planes are made on the first blend
    // after a redraw; of each row only the pixels whose alpha survives the
    // opacity are blended.
    void blendInto (const juce::Image::BitmapData& frame, int x, int y, uint32_t k, juce::Rectangle<int> clip)
    {
        if (k <= 1 || ! (image.isValid() || bytesWidth > 0))
            return;
        k = std::min (k, 256u);
        const int w = pixelWidth(), h = pixelHeight();
        if (colourBytes.size() != 3u * (size_t) w * (size_t) h || rowSpans.size() != (size_t) h * spanLevels)
            makeBytes();
        clip = clip.getIntersection ({ frame.width, frame.height });
        uint32_t rest = (255u * k) >> 8;
        if (rest >= 0xFEu)
            rest = 256u; // copied as it is
        // Below this alpha a pixel's colour and alpha both scale to nothing.
        const uint32_t most = std::max (k, rest), least = (256u + most - 1u) / most;
        int level = 0;
        while (level + 1 < spanLevels && (1u << (level + 1)) <= least)
            ++level;
        const int left = std::max (clip.getX(), x);
        const int y0 = std::max (clip.getY(), y), y1 = std::min (clip.getBottom(), y + h);
        for (int row = y0; row < y1; ++row)
        {
            const auto span = rowSpans[(size_t) (row - y) * spanLevels + (size_t) level];
            int x0 = std::max (left, x + span.first);
            const int x1 = std::min (clip.getRight(), x + span.second);
            if (x0 >= x1)
                continue;
            const size_t at = 3u * ((size_t) (row - y) * (size_t) w + (size_t) (x0 - x));
            auto* d = frame.getLinePointer (row) + 3 * x0;
            const auto* colour = colourBytes.data() + at;
            const auto* alpha = alphaBytes.data() + at;
            if (x0 == left)
            {
                for (int i = 0; i < 3; ++i)
                {
                    const uint32_t v = d[i], c = (colour[i] * k) >> 8, a = (alpha[i] * k) >> 8;
                    d[i] = (uint8_t) (c + v - ((v * a + 255u) >> 8));
                }
                d += 3, colour += 3, alpha += 3, ++x0;
                if (x0 >= x1)
                    continue;
            }
            if (rest == 256u)
                blendBytes (d, colour, alpha, 3 * (x1 - x0));
            else
                blendBytes (d, colour, alpha, 3 * (x1 - x0), rest);
        }
    }

    // The pixels per view unit it was drawn at.
    float scale() const noexcept { return drawnScale; }

    // The image's size in view units.
    float width() const noexcept { return (float) pixelWidth() / drawnScale; }
    float height() const noexcept { return (float) pixelHeight() / drawnScale; }

    // The layer's size in device pixels (of its image, or of its planes
    // when it has only those).
    int pixelWidth() const noexcept { return bytesWidth > 0 ? bytesWidth : image.getWidth(); }
    int pixelHeight() const noexcept { return bytesWidth > 0 ? bytesHeight : image.getHeight(); }

    juce::Image image;
    // The image as the colour and the alpha of each byte of RGB rows, for a
    // painter that blends it byte by byte; emptied when the image is drawn
    // again, filled by that painter.
    std::vector<uint8_t> colourBytes, alphaBytes;

private:
    // For each row and each alpha 2^j (j < spanLevels), the pixels from the
    // first to past the last whose alpha reaches it.
    static constexpr int spanLevels = 8;
    std::vector<std::pair<int, int>> rowSpans;

    void makeBytes()
    {
        splitArgb (image, 256u, colourBytes, alphaBytes);
        makeSpans();
    }

    void makeSpans()
    {
        const int w = pixelWidth(), h = pixelHeight();
        rowSpans.assign ((size_t) h * spanLevels, { 0, 0 });
        for (int row = 0; row < h; ++row)
        {
            const uint8_t* a = alphaBytes.data() + 3u * (size_t) row * (size_t) w;
            // Each alpha's span lies within the span of the alpha below.
            int first = 0, end = w;
            for (int level = 0; level < spanLevels; ++level)
            {
                const unsigned least = 1u << level;
                while (first < w && a[3 * first] < least)
                    ++first;
                while (end > first && a[3 * (end - 1)] < least)
                    --end;
                rowSpans[(size_t) row * spanLevels + (size_t) level] = { first, end };
            }
        }
    }

    float drawnScale = 0.0f;
    uint64_t drawnKey = 0;
    // The planes' size when the layer has no image (redrawBytes), else 0.
    int bytesWidth = 0, bytesHeight = 0;
    juce::Point<float> drawnOffset;
};
} // namespace halc
