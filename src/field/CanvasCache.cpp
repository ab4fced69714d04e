// The canvas's cached layers: the sky's gradient, the grain tile, the
// vignette with the right edge's glow, the radial glows (sun and moon, fog
// banks, NOW markers, play touches) and the rain-hit and water-drop stamps,
// each drawn once at the device pixels of the frame and copied at whole
// pixels from then on. A layer is drawn again when the canvas's size, the
// scale, the theme or what it was drawn from changes.
//
// Painting threads (see CanvasPaint.cpp).
#include "field/WorldCanvas.h"

#include "hud/GlowSprite.h"
#include "hud/Theme.h"

#include <cmath>
#include <cstring>

namespace
{
using halc::blendBytes;
using halc::blendBytesTwice;
using halc::opacityOf;
using halc::splitArgb;
using halc::blendColourBytes;

// A colour over the frame's pixels inside `clip` within `area` (in the
// frame's pixels), edges covered in part as the framework fills a
// rectangle of fractional bounds.
void fillFrameRect (const juce::Image::BitmapData& frame, juce::Rectangle<int> clip, juce::Rectangle<float> area,
                    juce::PixelARGB colour)
{
    clip = clip.getIntersection ({ frame.width, frame.height });
    if (colour.getAlpha() == 0 || clip.isEmpty() || ! (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        || ! area.isFinite())
        return;
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (area);
    if (! (f.totalBottom > clip.getY() && f.totalTop < clip.getBottom() && f.totalRight > clip.getX()
           && f.totalLeft < clip.getRight()))
        return;
    // A pixel covered by `level` (0..255): the colour scaled by level / 256.
    const auto pixel = [&] (int x, int y, int level) {
        if (level <= 0 || ! clip.contains (x, y))
            return;
        auto* d = frame.getPixelPointer (x, y);
        const uint32_t a = ((uint32_t) colour.getAlpha() * (uint32_t) level) >> 8;
        const uint32_t bgr[] = { colour.getBlue(), colour.getGreen(), colour.getRed() };
        for (int c = 0; c < 3; ++c)
            d[c] = (uint8_t) std::min (255u, ((bgr[c] * (uint32_t) level) >> 8) + ((d[c] * (256u - a)) >> 8));
    };
    // A run of pixels covered by `level`: the colour scaled by (level + 1) / 256.
    const auto line = [&] (int x, int width, int y, int level) {
        if (level <= 0 || width <= 0)
            return;
        auto p = colour;
        p.multiplyAlpha (level);
        blendColourBytes (frame.getPixelPointer (x, y), width, p);
    };

    const int left = std::max (f.left, clip.getX());
    const int width = std::min (f.right, clip.getRight()) - left;
    const bool leftEdge = f.leftAlpha != 0 && f.totalLeft >= clip.getX();
    const bool rightEdge = f.rightAlpha != 0 && f.right < clip.getRight();
    const auto row = [&] (int y, int level, int leftLevel, int rightLevel) {
        if (leftEdge)
            pixel (f.totalLeft, y, leftLevel);
        if (width > 0)
            line (left, width, y, level);
        if (rightEdge)
            pixel (f.right, y, rightLevel);
    };
    const int y0 = std::max (clip.getY(), f.top), y1 = std::min (f.bottom, clip.getBottom());
    if (f.isOnePixelWide())
    {
        if (f.topAlpha != 0 && f.totalTop >= clip.getY())
            pixel (f.left, f.totalTop, f.topAlpha);
        for (int y = y0; y < y1; ++y)
            line (f.left, 1, y, 255);
        if (f.bottomAlpha != 0 && f.bottom < clip.getBottom())
            pixel (f.left, f.bottom, f.bottomAlpha);
        return;
    }
    if (f.topAlpha != 0 && f.totalTop >= clip.getY())
        row (f.totalTop, f.topAlpha, f.getTopLeftCornerAlpha(), f.getTopRightCornerAlpha());
    if (y1 - y0 == 1)
        row (y0, 255, f.leftAlpha, f.rightAlpha);
    else
        for (int y = y0; y < y1; ++y)
        {
            // The side columns are runs of one pixel here.
            if (leftEdge)
                line (f.totalLeft, 1, y, f.leftAlpha);
            if (width > 0)
                line (left, width, y, 255);
            if (rightEdge)
                line (f.right, 1, y, f.rightAlpha);
        }
    if (f.bottomAlpha != 0 && f.bottom < clip.getBottom())
        row (f.bottom, f.bottomAlpha, f.getBottomLeftCornerAlpha(), f.getBottomRightCornerAlpha());
}

// A key of the canvas's size in device pixels and the scale.
uint64_t canvasSizeKey (float width, float height, float scale)
{
    uint64_t key = halc::mixKey (0, (uint64_t) std::lround (width * scale));
    key = halc::mixKey (key, (uint64_t) std::lround (height * scale));
    uint32_t bits = 0;
    std::memcpy (&bits, &scale, sizeof (bits));
    return halc::mixKey (key, bits);
}
} // namespace

juce::Rectangle<float> WorldCanvas::layerArea (float W, float H) const noexcept
{
    const float s = paintScale;
    if (intoFrame)
        return { -frameOffset.x / s, -frameOffset.y / s, (float) frameImage.getWidth() / s, (float) frameImage.getHeight() / s };
    return { -1.0f / s, -1.0f / s, W + 2.0f / s, H + 2.0f / s };
}

uint64_t WorldCanvas::frameKey() const noexcept
{
    uint64_t key = halc::mixKey (1u, (uint64_t) frameImage.getWidth());
    key = halc::mixKey (key, (uint64_t) frameImage.getHeight());
    return halc::mixKey (key, (uint64_t) std::lround (frameOffset.x * 4096.0f) * 8192u + (uint64_t) std::lround (frameOffset.y * 4096.0f));
}

void WorldCanvas::drawSky (juce::Graphics& g, juce::Colour top, float W, float H)
{
    const float s = paintScale;
    // Drawn straight to the window, one device pixel more on every side:
    // the canvas's edges need not fall on whole pixels, and its clip cuts
    // the rest. Into the frame it is copied row by row.
    const auto ground = halc::Col::currentRef().skyGround;
    uint64_t key = halc::mixKey (halc::mixKey (canvasSizeKey (W, H, s), top.getARGB()), ground.getARGB());
    key = halc::mixKey (key, intoFrame ? frameKey() : 0u);
    const auto area = layerArea (W, H);
    if (! skyLayer.isCurrent (s, key))
        skyLayer.redraw (area.getWidth(), area.getHeight(), s, key, [&] (juce::Graphics& sky) {
            sky.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()));
            sky.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, ground, 0.0f, H, false));
            sky.fillAll();
        }, juce::Image::RGB);
    if (intoFrame && skyLayer.image.getWidth() == frameImage.getWidth() && skyLayer.image.getHeight() == frameImage.getHeight())
    {
        const juce::Image::BitmapData src (skyLayer.image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dest (frameImage, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < dest.height; ++row)
            std::memcpy (dest.getLinePointer (row), src.getLinePointer (row), (size_t) (dest.width * dest.pixelStride));
        return;
    }
    skyLayer.blit (g, area.getX(), area.getY());
}

void WorldCanvas::drawGrainAndVignette (juce::Graphics& g, int grainX, int grainY, float W, float H)
{
    const float s = paintScale;

    const uint32_t grainOpacity = opacityOf (0.022f);

    // The grain tile at the device pixels it covers: 128 grain pixels span
    // a whole number of device pixels, so the tile repeats seamlessly.
    int side = 0, dx = 0, dy = 0;
    if (grain.isValid())
    {
        side = std::max (1, (int) std::lround (128.0f * s));
        if (! grainLayer.isCurrent ((float) side / 128.0f, (uint64_t) side))
        {
            grainLayer.redraw (128.0f, 128.0f, (float) side / 128.0f, (uint64_t) side, [this] (juce::Graphics& tile) {
                tile.setTiledImageFill (grain, 0, 0, 1.0f);
                tile.fillRect (0.0f, 0.0f, 128.0f, 128.0f);
            });
            splitArgb (grainLayer.image, grainOpacity, grainColour, grainAlpha);
        }
        dx = (int) std::lround ((float) grainX * (float) side / 128.0f);
        dy = (int) std::lround ((float) grainY * (float) side / 128.0f);
    }

    // The vignette and, over it, the right edge's glow.
    const uint64_t key = halc::mixKey (canvasSizeKey (W, H, s), intoFrame ? frameKey() : 0u);
    const auto area = layerArea (W, H);
    if (! overlayLayer.isCurrent (s, key))
    {
        overlayLayer.redraw (area.getWidth(), area.getHeight(), s, key, [&] (juce::Graphics& o) {
            o.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()));
            o.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.5f * W, 0.45f * H,
                                                     juce::Colours::black.withAlpha ((juce::uint8) 0x66), 0.0f, H, true));
            o.fillRect (area);
            o.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0), W - 22.0f, 0.0f,
                                                     juce::Colours::white.withAlpha ((juce::uint8) 0x0A), W, 0.0f, false));
            o.fillRect (area.withLeft (W - 22.0f));
        });
        splitArgb (overlayLayer.image, 256u, overlayColour, overlayAlpha);
    }

    if (intoFrame && overlayLayer.image.getWidth() == frameImage.getWidth()
        && overlayLayer.image.getHeight() == frameImage.getHeight())
    {
        // Row by row: the grain, then the vignette over it.
        const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        const size_t rowBytes = 3u * (size_t) frame.width;
        const bool grained = side > 0 && grainColour.size() == 3u * (size_t) side * (size_t) side;
        const int gx = side > 0 ? (dx % side + side) % side : 0, gy = side > 0 ? (dy % side + side) % side : 0;
        for (int row = 0; row < frame.height; ++row)
        {
            auto* d = frame.getLinePointer (row);
            const size_t over = rowBytes * (size_t) row;
            if (! grained)
            {
                blendBytes (d, overlayColour.data() + over, overlayAlpha.data() + over, (int) rowBytes);
                continue;
            }
            const size_t line = 3u * (size_t) side * (size_t) ((row + gy) % side);
            for (int x = 0, tx = gx; x < frame.width; tx = 0)
            {
                const int run = std::min (side - tx, frame.width - x);
                const size_t at = line + 3u * (size_t) tx, to = over + 3u * (size_t) x;
                blendBytesTwice (d + 3 * x, grainColour.data() + at, grainAlpha.data() + at, overlayColour.data() + to,
                                 overlayAlpha.data() + to, 3 * run);
                x += run;
            }
        }
        return;
    }

    if (side > 0)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / s));
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setTiledImageFill (grainLayer.image, -dx, -dy, 0.022f);
        g.fillRect (-1.0f, -1.0f, W * s + 2.0f, H * s + 2.0f);
    }
    overlayLayer.blit (g, area.getX(), area.getY());
}

void WorldCanvas::drawGlow (juce::Graphics& g, halc::PixelLayer& sprite, juce::Colour colour, float radius, float squash,
                            float x, float y, float alpha)
{
    if (! (alpha > 0.0f) || ! (radius > 0.0f) || ! std::isfinite (x) || ! std::isfinite (y))
        return;
    const float s = paintScale;
    // The radius and the half height in whole device pixels, and a pixel of
    // margin around the ellipse.
    // Large glows (the fog banks, whose radius drifts) take their radius in
    // steps of 1/64 of it, so their sprite is not drawn again every frame.
    int r = std::max (1, (int) std::lround (radius * s));
    if (r > 64)
    {
        const int step = r / 64;
        r = (r + step / 2) / step * step;
    }
    const int h = halc::glowHalfHeight (r, squash);
    // Into the frame the sprite is only ever blended byte by byte, so its
    // planes are computed directly, without an image.
    uint64_t key = halc::mixKey (colour.withAlpha ((juce::uint8) 0xFF).getARGB(), (uint64_t) r);
    key = halc::mixKey (key, (uint64_t) std::lround (squash * 1000.0f) * 2u + (intoFrame ? 1u : 0u));
    if (! sprite.isCurrent (s, key))
        halc::drawGlowSprite (sprite, colour, r, squash, s, key, intoFrame);
    if (intoFrame)
    {
        if (const auto k = opacityOf (alpha))
            sprite.blendInto (juce::Image::BitmapData (frameImage, juce::Image::BitmapData::readWrite),
                              (int) std::lround (x * s + frameOffset.x) - (r + 1),
                              (int) std::lround (y * s + frameOffset.y) - (h + 1), k, frameClip);
        return;
    }
    sprite.blit (g, x - (float) (r + 1) / s, y - (float) (h + 1) / s, alpha);
}

void WorldCanvas::addColumnLight (float x0, float x1, float alpha) noexcept
{
    const float s = paintScale;
    const float shift = intoFrame ? frameOffset.x : 0.0f;
    const float a = std::max (0.0f, x0 * s + shift), b = std::min ((float) columnLight.size(), x1 * s + shift);
    if (! (b > a) || ! (alpha > 0.0f))
        return;
    // What passes between the layers of light: each covers a part of a
    // pixel column at its alpha.
    for (int j = (int) a; j < (int) std::ceil (b); ++j)
    {
        const float cover = std::min (b, (float) j + 1.0f) - std::max (a, (float) j);
        columnLight[(size_t) j] *= 1.0f - juce::jlimit (0.0f, 1.0f, cover * alpha);
    }
}

void WorldCanvas::drawColumnLight (juce::Graphics& g, juce::Colour colour, float W, float H)
{
    // Runs of columns of one alpha, each drawn once.
    const auto eachRun = [this] (int columns, auto&& draw)
    {
        const auto alphaAt = [this] (int j) { return (juce::uint8) juce::roundToInt ((1.0f - columnLight[(size_t) j]) * 255.0f); };
        for (int j = 0; j < columns;)
        {
            const auto alpha = alphaAt (j);
            int end = j + 1;
            while (end < columns && alphaAt (end) == alpha)
                ++end;
            if (alpha > 0)
                draw (j, end, alpha);
            j = end;
        }
    };

    const int width = (int) columnLight.size();
    if (intoFrame)
    {
        // Every row is lit alike: one row of colour and alpha bytes, blended
        // over each row where some column is lit.
        const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        const int columns = std::min (width, frame.width);
        columnColour.assign (3u * (size_t) columns, 0);
        columnAlpha.assign (3u * (size_t) columns, 0);
        litColumns.clear();
        eachRun (columns, [&] (int j, int end, juce::uint8 alpha) {
            const auto pixel = colour.withAlpha (alpha).getPixelARGB();
            const uint8_t bgr[] = { pixel.getBlue(), pixel.getGreen(), pixel.getRed() };
            for (int i = j; i < end; ++i)
                for (int c = 0; c < 3; ++c)
                {
                    columnColour[3u * (size_t) i + (size_t) c] = bgr[c];
                    columnAlpha[3u * (size_t) i + (size_t) c] = pixel.getAlpha();
                }
            if (! litColumns.empty() && litColumns.back().second == j)
                litColumns.back().second = end;
            else
                litColumns.push_back ({ j, end });
        });
        for (int row = 0; row < frame.height; ++row)
            for (const auto& [j, end] : litColumns)
                blendBytes (frame.getPixelPointer (j, row), columnColour.data() + 3 * j, columnAlpha.data() + 3 * j,
                            3 * (end - j));
    }
    else
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / paintScale));
        eachRun (width, [&] (int j, int end, juce::uint8 alpha) {
            g.setColour (colour.withAlpha (alpha));
            g.fillRect ((float) j, -1.0f, (float) (end - j), H * paintScale + 2.0f);
        });
    }
    juce::ignoreUnused (W);
}

void WorldCanvas::fillCanvas (juce::Graphics& g, juce::Colour colour, float alpha, float W, float H)
{
    if (intoFrame)
    {
        const auto pixel = canvasAlpha (colour, alpha).getPixelARGB();
        if (pixel.getAlpha() == 0)
            return;
        const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        for (int row = 0; row < frame.height; ++row)
            blendColourBytes (frame.getLinePointer (row), frame.width, pixel);
        return;
    }
    g.setColour (canvasAlpha (colour, alpha));
    g.fillRect (0.0f, 0.0f, W, H);
}

void WorldCanvas::drawHaze (juce::Graphics& g, juce::Colour colour, float alpha, float from, float to, float top,
                            float bottom, float W)
{
    if (intoFrame)
    {
        const float s = paintScale;
        const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
        const float y0 = top * s + frameOffset.y, y1 = bottom * s + frameOffset.y;
        const int r0 = std::max (0, (int) std::floor (y0)), r1 = std::min (frame.height, (int) std::ceil (y1));
        for (int row = r0; row < r1; ++row)
        {
            // The gradient at the row's centre, over the part of the row the
            // haze covers.
            const float y = ((float) row + 0.5f - frameOffset.y) / s;
            const float t = juce::jlimit (0.0f, 1.0f, (y - from) / (to - from));
            const float cover = std::min (y1, (float) row + 1.0f) - std::max (y0, (float) row);
            const auto pixel = canvasAlpha (colour, alpha * (1.0f - t) * juce::jlimit (0.0f, 1.0f, cover)).getPixelARGB();
            if (pixel.getAlpha() > 0)
                blendColourBytes (frame.getLinePointer (row), frame.width, pixel);
        }
        return;
    }
    g.setGradientFill (juce::ColourGradient (canvasAlpha (colour, alpha), 0.0f, from, canvasAlpha (colour, 0.0f), 0.0f, to, false));
    g.fillRect (0.0f, top, W, bottom - top);
}

void WorldCanvas::prepareStamps()
{
    const float s = paintScale;
    const auto& theme = halc::Col::currentRef();
    const uint64_t key = halc::mixKey (theme.rain.getARGB(), theme.water.getARGB());
    if (hitStamps[0].isCurrent (s, key))
        return;
    // The sprites of buildSprites, drawn at the frame's scale.
    for (int i = 0; i < 6; ++i)
    {
        const float strength = (float) i / 5.0f;
        {
            const float r = 1.0f + 2.2f * strength;
            const float side = std::ceil (4.8f * r) + 2.0f;
            hitStamps[i].redraw (side, side, s, key, [&] (juce::Graphics& sg) {
                const float c = side / 2.0f;
                sg.setColour (theme.rain.withAlpha ((juce::uint8) 0x4A));
                sg.fillEllipse (c - 2.4f * r, c - 2.4f * r, 4.8f * r, 4.8f * r);
                sg.setColour (theme.rain);
                sg.fillEllipse (c - r, c - r, 2.0f * r, 2.0f * r);
            });
        }
        {
            const float r = 1.2f + 2.0f * strength;
            const float side = std::ceil (2.0f * r) + 2.0f;
            dropStamps[i].redraw (side, side, s, key, [&] (juce::Graphics& sg) {
                const float c = side / 2.0f;
                sg.setColour (theme.water);
                sg.fillEllipse (c - r, c - r, 2.0f * r, 2.0f * r);
            });
        }
    }
}

void WorldCanvas::stampSprite (juce::Graphics& g, halc::PixelLayer& sprite, juce::Point<float> p, float opacity)
{
    if (! sprite.image.isValid())
        return;
    const float x = p.x - 0.5f * sprite.width(), y = p.y - 0.5f * sprite.height();
    if (! intoFrame)
    {
        g.setOpacity (juce::jlimit (0.0f, 1.0f, std::isfinite (opacity) ? opacity : 0.0f));
        sprite.stamp (g, x, y);
        return;
    }
    const auto k = opacityOf (opacity);
    if (k == 0 || ! std::isfinite (x) || ! std::isfinite (y))
        return;
    // Where the framework puts the sprite: its transform followed by the
    // frame's, rounded to whole pixels as a blit at low quality is.
    const auto t = juce::AffineTransform::scale (1.0f / sprite.scale())
                       .translated (x, y)
                       .followedBy (juce::AffineTransform::scale (paintScale).translated (frameOffset));
    const float tx = juce::jlimit (-1.0e6f, 1.0e6f, t.getTranslationX());
    const float ty = juce::jlimit (-1.0e6f, 1.0e6f, t.getTranslationY());
    const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
    sprite.blendInto (frame, ((int) (tx * 256.0f) + 128) >> 8, ((int) (ty * 256.0f) + 128) >> 8, k, frameClip);
}

void WorldCanvas::fillArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    if (! intoFrame)
    {
        g.setColour (colour);
        g.fillRect (area);
        return;
    }
    const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
    fillFrameRect (frame, frameClip, area.transformedBy (juce::AffineTransform::scale (paintScale).translated (frameOffset)),
                   colour.getPixelARGB());
}
