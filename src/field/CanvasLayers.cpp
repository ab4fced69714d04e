// The agents' lanes on the field: the horizon with its passes and the call,
// the rain's cloud band and hits, the wind's ridge, the water line with its
// notes, and the eight insect traces; the glow sprites they stamp and the
// grain tile.
//
// Painting threads (see CanvasPaint.cpp). Each lane draws at most one point
// per two pixels, from the first visible row found by one binary search.
// Counts read from a row are clamped to their arrays: a row is the world's,
// and the painters must not trust it with an index.
#include "field/WorldCanvas.h"

#include "hud/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::PathStrokeType plainStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// Adds a point to `path`, starting a sub-path when `open` is false.
void addPoint (juce::Path& path, bool& open, juce::Point<float> p)
{
    if (open)
        path.lineTo (p);
    else
        path.startNewSubPath (p);
    open = true;
}
} // namespace

juce::Colour WorldCanvas::inkOf (int agent)
{
    const auto& t = halc::Col::currentRef();
    switch (agent)
    {
        case halc::agentIndex (halc::Agent::wind): return t.wind;
        case halc::agentIndex (halc::Agent::rain): return t.rain;
        case halc::agentIndex (halc::Agent::water): return t.water;
        case halc::agentIndex (halc::Agent::horizon): return t.horizon;
        default: return t.insects;
    }
}

void WorldCanvas::glowStroke (juce::Graphics& g, const juce::Path& p, juce::Colour c, float a, float width)
{
    if (g.isClipEmpty() || p.isEmpty())
        return;
    g.setColour (canvasAlpha (c, 0.22f * a * layerAlpha));
    g.strokePath (p, { 3.4f * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    g.setColour (canvasAlpha (c, a * layerAlpha));
    g.strokePath (p, { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

int WorldCanvas::spriteIndex (float strength) noexcept
{
    if (! std::isfinite (strength))
        return 0;
    return (int) juce::jlimit (0L, 5L, std::lround (5.0f * juce::jlimit (-1.0f, 2.0f, strength)));
}

WorldCanvas::RowSampling WorldCanvas::sampleRows (const WarpMap& map, float width) const noexcept
{
    RowSampling s;
    const int n = rowCount;
    const double rowWidth = width / (rowsPerSecond * 29.0);
    s.stride = std::max (1, (int) std::floor (2.0 / std::max (rowWidth, 0.01)));
    if (n <= 0)
        return s;
    const int lo = std::min (n - 1, firstVisibleRow (map, std::max (layerMinX, -8.0f)));
    s.first = lo + (n - lo - 1) % s.stride;
    return s;
}

//==============================================================================
// Shapes

WorldCanvas::HorizonPaths WorldCanvas::horizonPaths (const WarpMap& map, float width, float H) const
{
    HorizonPaths out;
    const auto s = sampleRows (map, width);
    bool openA = false, openB = false;
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        const bool visible = x >= -8.0f;

        if (visible && row.trainLevel > 0.02f)
        {
            const auto p = lensDisplace ({ x, canvaslanes::passY (row.trainProgress, H) });
            addPoint (out.passB, openB, p);
            out.maxB = std::max (out.maxB, row.trainLevel);
            if (row.callLevel > 0.1f && row.callLevel > out.callLevel)
            {
                out.callLevel = row.callLevel;
                out.callPoint = p;
            }
        }
        else
            openB = false;

        if (visible && row.carLevel > 0.02f)
        {
            addPoint (out.passA, openA, lensDisplace ({ x, canvaslanes::passY (row.carProgress, H) }));
            out.maxA = std::max (out.maxA, row.carLevel);
        }
        else
            openA = false;
    }
    return out;
}

juce::Path WorldCanvas::rainBlobPath (const WarpMap& map, float width, float H) const
{
    juce::Path path;
    std::vector<juce::Point<float>> bottoms;
    const auto closeBand = [&] {
        if (bottoms.empty())
            return;
        for (auto it = bottoms.rbegin(); it != bottoms.rend(); ++it)
            path.lineTo (*it);
        path.closeSubPath();
        bottoms.clear();
    };

    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        if (! (row.rainfall >= 0.04f && x >= -8.0f))
        {
            closeBand();
            continue;
        }
        const float c = canvaslanes::rainY (row, H);
        const float h = canvaslanes::rainHalfThickness (row, H);
        const auto top = lensDisplace ({ x, c - h });
        if (bottoms.empty())
            path.startNewSubPath (top);
        else
            path.lineTo (top);
        bottoms.push_back (lensDisplace ({ x, c + h }));
    }
    closeBand();
    return path;
}

std::pair<juce::Path, juce::Path> WorldCanvas::windPaths (const WarpMap& map, float width, float H) const
{
    juce::Path ridge, body;
    std::vector<juce::Point<float>> bases;
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        if (x < -8.0f)
            continue; // skipped, the ridge goes on unbroken
        const float c = canvaslanes::windCentre (row, H);
        const auto top = lensDisplace ({ x, c - 0.2f * H * row.windLevel });
        bases.push_back (lensDisplace ({ x, c + (0.035f + 0.05f * row.windLevel) * H }));
        if (bases.size() == 1)
        {
            ridge.startNewSubPath (top);
            body.startNewSubPath (top);
        }
        else
        {
            ridge.lineTo (top);
            body.lineTo (top);
        }
    }
    for (auto it = bases.rbegin(); it != bases.rend(); ++it)
        body.lineTo (*it);
    if (! bases.empty())
        body.closeSubPath();
    return { ridge, body };
}

juce::Path WorldCanvas::waterLinePath (const WarpMap& map, float width, float H) const
{
    juce::Path path;
    bool open = false;
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const float x = map.xOf (rowEndSample (i));
        if (x < -8.0f)
        {
            open = false;
            continue;
        }
        addPoint (path, open, lensDisplace ({ x, canvaslanes::waterY (rows[(size_t) i], H) }));
    }
    return path;
}

std::pair<juce::Path, juce::Path> WorldCanvas::insectPaths (const WarpMap& map, int j, float width, float H) const
{
    juce::Path trace, song;
    j = juce::jlimit (0, 7, j);
    bool traceOpen = false, songOpen = false;
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        if (x < -8.0f)
        {
            traceOpen = songOpen = false;
            continue;
        }
        const auto p = lensDisplace ({ x, canvaslanes::insectY (row, j, H) });
        addPoint (trace, traceOpen, p);
        if (row.insectGlow[j] > 0.25f)
            addPoint (song, songOpen, p);
        else
            songOpen = false;
    }
    return { trace, song };
}

//==============================================================================
// Painters

void WorldCanvas::drawHorizon (juce::Graphics& g, const WarpMap& map, float H)
{
    const auto& theme = halc::Col::currentRef();
    const float W = (float) getWidth();
    g.setColour (canvasAlpha (theme.horizon, 0.05f * layerAlpha));
    g.drawLine (0.0f, canvaslanes::horizonLine * H, W, canvaslanes::horizonLine * H, 1.0f);
    if (rowCount < 2)
        return;

    const auto h = horizonPaths (map, W, H);
    glowStroke (g, h.passB, theme.horizon, 0.35f + 0.55f * h.maxB, 2.6f);
    g.setColour (canvasAlpha (theme.horizon, (0.25f + 0.45f * h.maxA) * layerAlpha));
    g.strokePath (h.passA, plainStroke (1.3f));
    if (h.callLevel > 0.0f)
    {
        const auto c = h.callPoint;
        g.setColour (canvasAlpha (theme.horizon, 0.35f * h.callLevel * layerAlpha));
        g.fillEllipse (c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f);
        g.setColour (canvasAlpha (juce::Colours::white, 0.55f * h.callLevel * layerAlpha));
        g.fillEllipse (c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f);
    }
}

void WorldCanvas::drawRainBlob (juce::Graphics& g, const WarpMap& map, float H)
{
    const auto path = rainBlobPath (map, (float) getWidth(), H);
    const auto ink = juce::Colour (0xFF3A5D86u);
    g.setColour (canvasAlpha (ink, 0.14f * layerAlpha));
    g.fillPath (path);
    g.setColour (canvasAlpha (ink, 0.3f * layerAlpha));
    g.strokePath (path, plainStroke (1.0f));
}

void WorldCanvas::drawWind (juce::Graphics& g, const WarpMap& map, float H)
{
    if (rowCount < 1)
        return;
    const auto& theme = halc::Col::currentRef();
    const auto [ridge, body] = windPaths (map, (float) getWidth(), H);
    const auto k = theme.windDeep.interpolatedWith (theme.wind, rows[(size_t) rowCount - 1].windCut);

    g.setColour (canvasAlpha (juce::Colours::black, 0.3f * layerAlpha));
    g.strokePath (ridge, plainStroke (2.2f), juce::AffineTransform::translation (0.0f, 3.0f));
    g.setColour (canvasAlpha (k, 0.16f * layerAlpha));
    g.fillPath (body);
    g.setColour (canvasAlpha (k, 0.05f * layerAlpha));
    g.strokePath (ridge, { 16.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt });
    glowStroke (g, ridge, k, 0.8f, 1.4f);
}

void WorldCanvas::drawWater (juce::Graphics& g, const WarpMap& map, float H)
{
    if (rowCount < 1)
        return;
    const auto& theme = halc::Col::currentRef();
    const float e = rows[(size_t) rowCount - 1].waterFlow;
    glowStroke (g, waterLinePath (map, (float) getWidth(), H), theme.water, 0.35f + 0.45f * e, 1.2f + 1.6f * e);

    // The notes, on every row: a note is too short to sample.
    prepareStamps();
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (int i = firstVisibleRow (map, std::max (layerMinX, -8.0f)); i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        const int count = juce::jlimit (0, 4, row.rippleCount);
        if (x < -8.0f || count == 0)
            continue;
        for (int k = 0; k < count; ++k)
        {
            const auto& note = row.ripples[k];
            const auto p = lensDisplace ({ x + 2.0f * (float) k,
                                           canvaslanes::lerp (0.95f * H, 0.72f * H, note.position) - 4.0f });
            stampSprite (g, dropStamps[spriteIndex (note.strength)], p, (0.3f + 0.45f * note.strength) * layerAlpha);
            ++statBlits;
        }
    }
}

void WorldCanvas::drawRainHits (juce::Graphics& g, const WarpMap& map, float H)
{
    const float u = (float) (getWidth() / (rowsPerSecond * 24.0));
    prepareStamps();
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (int i = firstVisibleRow (map, std::max (layerMinX, -u)); i < rowCount; ++i)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        const int count = juce::jlimit (0, 6, row.splashCount);
        if (x < -u || count == 0)
            continue;
        for (int k = 0; k < count; ++k)
        {
            const auto& splash = row.splashes[k];
            const auto p = lensDisplace ({ x + u * (float) k / 6.0f, canvaslanes::lerp (0.88f * H, 0.10f * H, splash.pitchNorm) });
            stampSprite (g, hitStamps[spriteIndex (splash.ampNorm)], p, (0.35f + 0.55f * splash.ampNorm) * layerAlpha);
            ++statBlits;
        }
    }
}

void WorldCanvas::drawInsects (juce::Graphics& g, const WarpMap& map, float H)
{
    const auto& theme = halc::Col::currentRef();
    const float W = (float) getWidth();
    for (int j = 0; j < 8; ++j)
    {
        const auto c = theme.insectsDeep.interpolatedWith (theme.insects, 0.5f * (float) j / 7.0f);
        const auto [trace, song] = insectPaths (map, j, W, H);
        g.setColour (canvasAlpha (c, 0.18f * layerAlpha));
        g.strokePath (trace, plainStroke (1.0f));
        glowStroke (g, song, c, 0.85f, 1.8f);
    }
}

//==============================================================================
// Sprites and grain

juce::Image WorldCanvas::makeCacheImage (int width, int height) const
{
    static const bool forceSw = juce::SystemStats::getEnvironmentVariable ("OL_HALCYRA_SWSPRITES", {}).isNotEmpty();
    if (frozen || useGl || forceSw)
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    return juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
}

void WorldCanvas::buildSprites()
{
    const auto& theme = halc::Col::currentRef();
    for (int i = 0; i < 6; ++i)
    {
        const float s = (float) i / 5.0f;
        {
            const float r = 1.0f + 2.2f * s;
            const int side = (int) std::ceil (4.8f * r) + 2;
            const float c = (float) side / 2.0f;
            auto image = makeCacheImage (side, side);
            juce::Graphics g (image);
            g.setColour (theme.rain.withAlpha ((juce::uint8) 0x4A));
            g.fillEllipse (c - 2.4f * r, c - 2.4f * r, 4.8f * r, 4.8f * r);
            g.setColour (theme.rain);
            g.fillEllipse (c - r, c - r, 2.0f * r, 2.0f * r);
            hitSprites[i] = image;
        }
        {
            const float r = 1.2f + 2.0f * s;
            const int side = (int) std::ceil (2.0f * r) + 2;
            const float c = (float) side / 2.0f;
            auto image = makeCacheImage (side, side);
            juce::Graphics g (image);
            g.setColour (theme.water);
            g.fillEllipse (c - r, c - r, 2.0f * r, 2.0f * r);
            dropSprites[i] = image;
        }
    }

    auto firefly = makeCacheImage (64, 64);
    {
        juce::Graphics g (firefly);
        g.setGradientFill (juce::ColourGradient (theme.insectsBright, 32.0f, 32.0f, theme.insectsBright.withAlpha (0.0f),
                                                 64.0f, 32.0f, true));
        g.fillEllipse (0.0f, 0.0f, 64.0f, 64.0f);
    }
    fireflySprite = firefly;
}

void WorldCanvas::fillGrain (juce::Image& tile)
{
    if (! tile.isValid())
        return;
    juce::Random r (517194);
    const juce::Image::BitmapData data (tile, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const int v = r.nextInt (256);
            const int a = r.nextInt (90);
            const auto grey = (juce::uint8) ((a * v + 127) >> 8);
            auto* pixel = data.getPixelPointer (x, y);
            if (tile.getFormat() == juce::Image::ARGB)
                reinterpret_cast<juce::PixelARGB*> (pixel)->setARGB ((juce::uint8) a, grey, grey, grey);
            else if (tile.getFormat() == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (255, grey, grey, grey);
            else
                *pixel = (juce::uint8) a;
        }
}
