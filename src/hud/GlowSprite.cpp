// The glow sprite computed byte by byte: the framework's radial gradient
// (its lookup table of colours, looked up at each pixel's centre by the
// distance from the glow's centre) times the cover of the ellipse (the
// framework's own edge table of it), written straight into the planes.
#include "hud/GlowSprite.h"

#include <array>
#include <cstring>

namespace halc
{
namespace
{
// The ellipse's cover of each pixel, handed over by the edge table a row at
// a time, times the gradient's colour there, into the planes.
struct GlowWriter
{
    uint8_t* colour;
    uint8_t* alpha;
    int width;
    int radius; // the centre lies between pixels radius and radius + 1 of a row
    int halfHeight;
    int last; // the lookup table's last entry: nothing
    double perUnit; // entries per device pixel of distance
    const juce::PixelARGB* table;
    std::vector<int>* entries; // per row: the entry at each distance from the centre column
    int height;
    uint8_t* rowColour = nullptr;
    uint8_t* rowAlpha = nullptr;
    // The planes are not cleared beforehand: what the ellipse leaves out of
    // each row, and the rows it misses, are cleared as the rows go by.
    int row = -1, nextX = 0;

    void clearTo (int x) noexcept
    {
        if (x > nextX)
        {
            std::memset (rowColour + 3 * nextX, 0, 3 * (size_t) (x - nextX));
            std::memset (rowAlpha + 3 * nextX, 0, 3 * (size_t) (x - nextX));
        }
        nextX = std::max (nextX, x);
    }

    // Clears the rest of the current row and the rows up to `y`.
    void finishRowsBefore (int y) noexcept
    {
        if (row >= 0)
            clearTo (width);
        const int from = row + 1;
        if (y > from)
        {
            std::memset (colour + 3 * (size_t) from * (size_t) width, 0, 3 * (size_t) (y - from) * (size_t) width);
            std::memset (alpha + 3 * (size_t) from * (size_t) width, 0, 3 * (size_t) (y - from) * (size_t) width);
        }
    }

    void finish() noexcept { finishRowsBefore (height); }

    void setEdgeTableYPos (int y) noexcept
    {
        finishRowsBefore (y);
        row = y;
        nextX = 0;
        rowColour = colour + 3 * (size_t) y * (size_t) width;
        rowAlpha = alpha + 3 * (size_t) y * (size_t) width;
        // Distances in half pixels from the centre to pixel centres: odd on
        // both axes, so the sums of squares are whole numbers.
        const int64_t dy = 2 * (int64_t) y - 2 * (int64_t) halfHeight - 1;
        const int64_t outside = 4 * (int64_t) radius * (int64_t) radius;
        auto& e = *entries;
        for (int k = 0; k <= radius; ++k)
        {
            const int64_t d2 = (2 * (int64_t) k + 1) * (2 * (int64_t) k + 1) + dy * dy;
            e[(size_t) k] = d2 >= outside ? last
                                          : std::min (last, juce::roundToInt (0.5 * std::sqrt ((double) d2) * perUnit));
        }
    }

    const juce::PixelARGB& colourAt (int x) const noexcept
    {
        const int k = (std::abs (2 * x - 2 * radius - 1) - 1) / 2;
        return table[(*entries)[(size_t) std::min (k, radius)]];
    }

    void put (int x, juce::PixelARGB p) noexcept
    {
        clearTo (x);
        nextX = x + 1;
        auto* c = rowColour + 3 * x;
        auto* a = rowAlpha + 3 * x;
        c[0] = p.getBlue();
        c[1] = p.getGreen();
        c[2] = p.getRed();
        a[0] = a[1] = a[2] = p.getAlpha();
    }

    // As the framework blends onto a cleared pixel: full cover copies the
    // colour, part cover scales it by level / 256.
    void handleEdgeTablePixel (int x, int level) noexcept
    {
        juce::PixelARGB p (0, 0, 0, 0);
        p.blend (colourAt (x), (juce::uint32) level);
        put (x, p);
    }
    void handleEdgeTablePixelFull (int x) noexcept { put (x, colourAt (x)); }
    void handleEdgeTableLine (int x, int count, int level) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (level < 0xff)
                handleEdgeTablePixel (x + i, level);
            else
                handleEdgeTablePixelFull (x + i);
    }
    void handleEdgeTableLineFull (int x, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            put (x + i, colourAt (x + i));
    }
};

thread_local std::vector<int> glowEntries;
} // namespace

void drawGlowSprite (PixelLayer& sprite, juce::Colour colour, int radius, float squash, float scale, uint64_t key,
                     bool asBytes)
{
    const float s = scale;
    const int r = std::max (1, radius), h = glowHalfHeight (r, squash);
    const auto opaque = colour.withAlpha ((juce::uint8) 0xFF);
    const float cx = (float) (r + 1) / s, cy = (float) (h + 1) / s, rr = (float) r / s;
    const juce::ColourGradient gradient (opaque, cx, cy, opaque.withAlpha ((juce::uint8) 0), cx + rr, cy, true);
    const juce::Rectangle<float> ellipse (cx - rr, cy - squash * rr, 2.0f * rr, 2.0f * squash * rr);
    const float width = (float) (2 * r + 2) / s, height = (float) (2 * h + 2) / s;
    if (! asBytes)
    {
        sprite.redraw (width, height, s, key, [&] (juce::Graphics& g) {
            g.setGradientFill (gradient);
            g.fillEllipse (ellipse);
        });
        return;
    }

    const auto size = PixelLayer::pixelSize (width, height, s);
    const auto toPixels = juce::AffineTransform::scale (s);
    // As many table entries as the framework makes for this gradient at
    // these pixels (three per pixel of radius, at most 256).
    const auto toCentres = toPixels.translated (-0.5f, -0.5f);
    const int count = juce::jlimit (1, 256, 3 * (int) gradient.point1.transformedBy (toCentres)
                                                      .getDistanceFrom (gradient.point2.transformedBy (toCentres)));
    std::array<juce::PixelARGB, 256> table;
    gradient.createLookupTable (table.data(), count);

    juce::Path path;
    path.addEllipse (ellipse);
    const juce::EdgeTable cover (juce::Rectangle<int> (size.x, size.y), path, toPixels);
    sprite.redrawBytes (size.x, size.y, s, key, [&] (uint8_t* colourBytes, uint8_t* alphaBytes) {
        if (glowEntries.size() < (size_t) r + 1)
            glowEntries.resize ((size_t) r + 1);
        GlowWriter writer { colourBytes, alphaBytes, size.x, r, h, count - 1, (double) (count - 1) / (double) r,
                            table.data(), &glowEntries, size.y };
        cover.iterate (writer);
        writer.finish();
    });
}
} // namespace halc
