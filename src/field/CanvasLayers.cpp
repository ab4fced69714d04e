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
// Turns the field's rows into polylines and bands and paints them. The sample methods walk the
// rows that sampleRows picks, map each row's end sample to x and pass the points through
// lensDisplace. The painters hand the shapes to strokeLane, fillLane and glowLane, which write
// into the frame's bytes or fall back to a path. The shapes, laneColumns and lanePath are members
// reused from lane to lane, so a shape must be painted before the next one is sampled into it.
// Water notes and rain hits are stamped instead, from sprites that prepareStamps has to bring up
// to date first.
juce::PathStrokeType plainStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}
} // namespace

// Reads the theme at the time of the call, so the colour follows a theme change. Any number
// without a case of its own, one out of range included, gets the insects' ink.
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

// Rounds a strength of 0 to 1 to the nearest of six sprites: 0.5 gives 2.5, which lround takes to
// 3. The inner clamp keeps the product within -5 to 10 before it is converted, and the outer one
// brings that to 0 to 5. NaN and infinity give 0, so the result can index the stamp arrays
// unchecked.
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
    // The stride is the number of rows that fit in two pixels, and at least one. Rows 0.5 pixels
    // wide give 4; rows 3 pixels wide give floor (0.67) = 0, raised to 1. The floor of 0.01 under
    // the row width keeps a tiny or zero width from dividing by zero.
    s.stride = std::max (1, (int) std::floor (2.0 / std::max (rowWidth, 0.01)));
    if (n <= 0)
        return s;
    // Held to the last row, so n - lo - 1 below cannot go negative and first stays a valid row.
    const int lo = std::min (n - 1, firstVisibleRow (map, std::max (layerMinX, -8.0f)));
    // Shifts the start so that the steps land exactly on the last row, and the lane reaches its
    // newest end whatever the stride. With n = 100, lo = 10 and a stride of 4, 89 % 4 = 1 gives a
    // start at 11, and 11 + 22 * 4 = 99.
    s.first = lo + (n - lo - 1) % s.stride;
    return s;
}

//==============================================================================
// Shapes

void WorldCanvas::sampleHorizon (const WarpMap& map, float width, float H, HorizonLanes& out) const
{
    // The result is reused from frame to frame, so the levels and the call point are reset along
    // with the points; a call that has ended would otherwise stay lit.
    out.passA.clear();
    out.passB.clear();
    out.maxA = out.maxB = out.callLevel = 0.0f;
    out.callPoint = {};
    const auto s = sampleRows (map, width);
    bool openA = false, openB = false;
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        const bool visible = x >= -8.0f;

        // A quiet row or one too far left adds no point and closes the piece, so the next loud row
        // starts a new one instead of being joined across the gap. A NaN level fails the
        // comparison and counts as quiet.
        if (visible && row.trainLevel > 0.02f)
        {
            const auto p = lensDisplace ({ x, canvaslanes::passY (row.trainProgress, H) });
            out.passB.add (p, openB);
            openB = true;
            out.maxB = std::max (out.maxB, row.trainLevel);
            // The call is looked for only on rows where pass B is drawn, so its point lies on that
            // line. The strongest sampled row wins, and the earliest of equals. The point has been
            // through the lens already and must not be displaced again when painted.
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
            out.passA.add (lensDisplace ({ x, canvaslanes::passY (row.carProgress, H) }), openA);
            openA = true;
            out.maxA = std::max (out.maxA, row.carLevel);
        }
        else
            openA = false;
    }
}

// Converts the samples the painter uses into paths, so both follow the same rows and gaps.
WorldCanvas::HorizonPaths WorldCanvas::horizonPaths (const WarpMap& map, float width, float H) const
{
    HorizonLanes lanes;
    sampleHorizon (map, width, H, lanes);
    HorizonPaths out;
    lanes.passA.appendTo (out.passA);
    lanes.passB.appendTo (out.passB);
    out.maxA = lanes.maxA;
    out.maxB = lanes.maxB;
    out.callPoint = lanes.callPoint;
    out.callLevel = lanes.callLevel;
    return out;
}

void WorldCanvas::sampleRainBand (const WarpMap& map, float width, float H, halc::LaneBand& out) const
{
    out.clear();
    bool open = false;
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        // Written as a negated test so that a NaN rainfall or position also ends the band.
        if (! (row.rainfall >= 0.04f && x >= -8.0f))
        {
            open = false;
            continue;
        }
        const float c = canvaslanes::rainY (row, H);
        const float h = canvaslanes::rainHalfThickness (row, H);
        // Both edges get a point from the same row with the same open flag, so their pieces start
        // at the same indices and have the same lengths. drawRainBlob relies on this when it reads
        // the bottoms with indices taken from the tops.
        out.tops.add (lensDisplace ({ x, c - h }), open);
        out.bottoms.add (lensDisplace ({ x, c + h }), open);
        open = true;
    }
}

juce::Path WorldCanvas::rainBlobPath (const WarpMap& map, float width, float H) const
{
    halc::LaneBand band;
    sampleRainBand (map, width, H, band);
    juce::Path path;
    band.appendTo (path);
    return path;
}

void WorldCanvas::sampleWind (const WarpMap& map, float width, float H, halc::LaneBand& out) const
{
    out.clear();
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const auto& row = rows[(size_t) i];
        const float x = map.xOf (rowEndSample (i));
        if (x < -8.0f)
            continue; // skipped, the ridge goes on unbroken
        const float c = canvaslanes::windCentre (row, H);
        // The crest rises with the level much faster than the underside sinks, and at level 0 a
        // body 0.035 H thick remains. With H = 400 and a level of 0.5, the top lies 40 above the
        // centre and the bottom 24 below it.
        out.tops.add (lensDisplace ({ x, c - 0.2f * H * row.windLevel }), true);
        out.bottoms.add (lensDisplace ({ x, c + (0.035f + 0.05f * row.windLevel) * H }), true);
    }
}

// The first path is the crest alone, for stroking; the second is built from both edges, for
// filling.
std::pair<juce::Path, juce::Path> WorldCanvas::windPaths (const WarpMap& map, float width, float H) const
{
    halc::LaneBand band;
    sampleWind (map, width, H, band);
    juce::Path ridge, body;
    band.tops.appendTo (ridge);
    band.appendTo (body);
    return { ridge, body };
}

void WorldCanvas::sampleWaterLine (const WarpMap& map, float width, float H, halc::LanePolyline& out) const
{
    out.clear();
    bool open = false;
    const auto s = sampleRows (map, width);
    for (int i = s.first; i < rowCount; i += s.stride)
    {
        const float x = map.xOf (rowEndSample (i));
        // Rows up to eight pixels left of the canvas are kept, so the line runs in from beyond the
        // edge rather than starting in view.
        if (x < -8.0f)
        {
            open = false;
            continue;
        }
        out.add (lensDisplace ({ x, canvaslanes::waterY (rows[(size_t) i], H) }), open);
        open = true;
    }
}

void WorldCanvas::sampleInsect (const WarpMap& map, int j, float width, float H, halc::LanePolyline& trace,
                                halc::LanePolyline& song) const
{
    trace.clear();
    song.clear();
    // The number indexes insectGlow below, so it is clamped before the loop.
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
        trace.add (p, traceOpen);
        traceOpen = true;
        // The song is the part of the trace where the glow exceeds 0.25, using the same points, so
        // it lies exactly over it. Glows of 0.1, 0.4, 0.5, 0.2 and 0.3 give two pieces, of two
        // points and one.
        if (row.insectGlow[j] > 0.25f)
        {
            song.add (p, songOpen);
            songOpen = true;
        }
        else
            songOpen = false;
    }
}

//==============================================================================
// Drawing a lane: into the frame's bytes, or as a path

bool WorldCanvas::lanesIntoFrame (juce::Graphics& g) const
{
    if (! intoFrame || ! frameImage.isValid() || frameImage.getFormat() != juce::Image::RGB)
        return false;
    // A clipped pass (the focus passes over the future) goes as a path: it
    // covers a few rows only.
    const auto clip = g.getClipBounds();
    // The byte route is given the frame and a colour but not the clip of g, so under a smaller
    // clip it would paint outside it. A clip one pixel short on the right or at the bottom still
    // counts as whole: for a width of 800, a right edge of 799 will do.
    return clip.getX() <= 0 && clip.getY() <= 0 && clip.getRight() >= getWidth() - 1
           && clip.getBottom() >= getHeight() - 1;
}

void WorldCanvas::strokeLane (juce::Graphics& g, const halc::LanePolyline& line, juce::Colour colour,
                              const juce::PathStrokeType& type, juce::Point<float> by)
{
    // The count is over the whole polyline, not per piece; fewer than two points cannot make a
    // segment.
    if (line.points.size() < 2 || colour.getAlpha() == 0)
        return;
    if (lanesIntoFrame (g))
    {
        // laneColumns is shared by the lanes, while the scale and offset belong to the frame being
        // painted, so they are set before the shape is added.
        laneColumns.setTransform (paintScale, frameOffset);
        const auto joint = type.getJointStyle();
        laneColumns.addStroke (line, type.getStrokeThickness(), by, type.getEndStyle() == juce::PathStrokeType::rounded,
                               joint == juce::PathStrokeType::curved    ? halc::LaneColumns::Join::round
                               : joint == juce::PathStrokeType::beveled ? halc::LaneColumns::Join::bevel
                                                                        : halc::LaneColumns::Join::mitre);
        laneColumns.paint (juce::Image::BitmapData (frameImage, juce::Image::BitmapData::readWrite), colour);
        return;
    }
    // The same shift, thickness and joins are used here, in canvas units; the transform of g does
    // the scaling that setTransform does for the frame.
    lanePath.clear();
    line.appendTo (lanePath);
    g.setColour (colour);
    g.strokePath (lanePath, type, juce::AffineTransform::translation (by));
}

void WorldCanvas::fillLane (juce::Graphics& g, const halc::LaneBand& band, juce::Colour colour)
{
    if (band.tops.empty() || colour.getAlpha() == 0)
        return;
    if (lanesIntoFrame (g))
    {
        laneColumns.setTransform (paintScale, frameOffset);
        // addBand can turn a band down. What it may have gathered is then cleared, so it cannot
        // show up in the next lane's paint, and the band is filled as a path instead.
        if (laneColumns.addBand (band))
        {
            laneColumns.paint (juce::Image::BitmapData (frameImage, juce::Image::BitmapData::readWrite), colour);
            return;
        }
        laneColumns.clear();
    }
    lanePath.clear();
    band.appendTo (lanePath);
    g.setColour (colour);
    g.fillPath (lanePath);
}

// Draws a faint stroke 3.4 times as wide first and the core over it. A width of 2 and a strength
// of 0.8 give a halo 6.8 wide at alpha 0.176 under a core at 0.8, before the layer's alpha. That
// alpha is multiplied in here, so callers must leave it out of the strength they pass.
void WorldCanvas::glowLane (juce::Graphics& g, const halc::LanePolyline& line, juce::Colour c, float a, float width)
{
    if (g.isClipEmpty() || line.empty())
        return;
    strokeLane (g, line, canvasAlpha (c, 0.22f * a * layerAlpha),
                { 3.4f * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    strokeLane (g, line, canvasAlpha (c, a * layerAlpha),
                { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

//==============================================================================
// Painters

void WorldCanvas::drawHorizon (juce::Graphics& g, const WarpMap& map, float H)
{
    const auto& theme = halc::Col::currentRef();
    const float W = (float) getWidth();
    // The base line needs no rows, so it is drawn before the row count is tested and stays visible
    // on an empty field.
    lineShape.clear();
    lineShape.add ({ 0.0f, canvaslanes::horizonLine * H }, false);
    lineShape.add ({ W, canvaslanes::horizonLine * H }, true);
    strokeLane (g, lineShape, canvasAlpha (theme.horizon, 0.05f * layerAlpha), plainStroke (1.0f));
    if (rowCount < 2)
        return;

    auto& h = horizonShape;
    sampleHorizon (map, W, H, h);
    // One alpha serves the whole lane, taken from its loudest sampled row: a peak of 1 gives 0.9
    // over the full length, quiet stretches included.
    glowLane (g, h.passB, theme.horizon, 0.35f + 0.55f * h.maxB, 2.6f);
    strokeLane (g, h.passA, canvasAlpha (theme.horizon, (0.25f + 0.45f * h.maxA) * layerAlpha), plainStroke (1.3f));
    // Sampling records a call only above 0.1, so a level of zero here means there was none and the
    // point is not set.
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
    sampleRainBand (map, (float) getWidth(), H, bandShape);
    if (bandShape.tops.empty())
        return;
    const auto ink = juce::Colour (0xFF3A5D86u);
    const auto fill = canvasAlpha (ink, 0.14f * layerAlpha), outline = canvasAlpha (ink, 0.3f * layerAlpha);
    if (lanesIntoFrame (g))
    {
        laneColumns.setTransform (paintScale, frameOffset);
        if (laneColumns.addBand (bandShape))
        {
            const juce::Image::BitmapData frame (frameImage, juce::Image::BitmapData::readWrite);
            laneColumns.paint (frame, fill);
            // The outline: each band's top and bottom, and its two ends.
            auto& ends = songShape;
            // songShape is only borrowed for the band's ends. sampleInsect clears it before
            // filling it, so nothing of this reaches the insects.
            ends.clear();
            const auto& tops = bandShape.tops.points;
            const auto& bottoms = bandShape.bottoms.points;
            for (size_t k = 0; k < bandShape.tops.pieces(); ++k)
            {
                // A piece covers the points from s up to but not including e. With starts at 0 and
                // 5 and nine points, the first piece ends with point 4 and the second with point
                // 8. In a piece of one point both ends are the same vertical stroke.
                const uint32_t s = bandShape.tops.starts[k], e = bandShape.tops.pieceEnd (k);
                ends.add (tops[s], false);
                ends.add (bottoms[s], true);
                ends.add (tops[e - 1], false);
                ends.add (bottoms[e - 1], true);
            }
            laneColumns.addStroke (bandShape.tops, 1.0f);
            laneColumns.addStroke (bandShape.bottoms, 1.0f);
            laneColumns.addStroke (ends, 1.0f);
            laneColumns.paint (frame, outline);
            return;
        }
        // The band was refused, so the shared columns are emptied before the path takes over.
        laneColumns.clear();
    }
    lanePath.clear();
    bandShape.appendTo (lanePath);
    g.setColour (fill);
    g.fillPath (lanePath);
    g.setColour (outline);
    g.strokePath (lanePath, plainStroke (1.0f));
}

void WorldCanvas::drawWind (juce::Graphics& g, const WarpMap& map, float H)
{
    // The ridge's colour is read from the last row, which an empty field does not have.
    if (rowCount < 1)
        return;
    const auto& theme = halc::Col::currentRef();
    sampleWind (map, (float) getWidth(), H, bandShape);
    const auto& ridge = bandShape.tops;
    // The last row's cut colours the whole ridge, older rows included: 0 gives the deep tone, 1
    // the full wind colour, and 0.5 the middle.
    const auto k = theme.windDeep.interpolatedWith (theme.wind, rows[(size_t) rowCount - 1].windCut);

    // Painted from back to front: the shadow three pixels lower, the body over it, then a broad
    // faint band and the bright crest. ridge refers into bandShape, so nothing may sample into
    // that shape until the last stroke is done.
    strokeLane (g, ridge, canvasAlpha (juce::Colours::black, 0.3f * layerAlpha), plainStroke (2.2f), { 0.0f, 3.0f });
    fillLane (g, bandShape, canvasAlpha (k, 0.16f * layerAlpha));
    strokeLane (g, ridge, canvasAlpha (k, 0.05f * layerAlpha),
                { 16.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt });
    glowLane (g, ridge, k, 0.8f, 1.4f);
}

void WorldCanvas::drawWater (juce::Graphics& g, const WarpMap& map, float H)
{
    if (rowCount < 1)
        return;
    const auto& theme = halc::Col::currentRef();
    // The flow of the last row sets the strength and width of the whole line: 0.5 gives an alpha
    // of 0.575 and a width of 2.
    const float e = rows[(size_t) rowCount - 1].waterFlow;
    sampleWaterLine (map, (float) getWidth(), H, lineShape);
    glowLane (g, lineShape, theme.water, 0.35f + 0.45f * e, 1.2f + 1.6f * e);

    // The notes, on every row: a note is too short to sample.
    prepareStamps();
    // stampSprite sets the opacity of g when it paints to the window, and the resampling quality
    // changes here too; the saved state keeps both from the layers drawn afterwards.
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
            // Position 0 sits low and position 1 high: with H = 400 they come to 376 and 284. Each
            // further note of a row moves two pixels right, so notes of equal pitch do not
            // coincide.
            const auto p = lensDisplace ({ x + 2.0f * (float) k,
                                           canvaslanes::lerp (0.95f * H, 0.72f * H, note.position) - 4.0f });
            stampSprite (g, dropStamps[spriteIndex (note.strength)], p, (0.3f + 0.45f * note.strength) * layerAlpha);
            // Counts the stamps requested, including those stampSprite drops for having no
            // opacity.
            ++statBlits;
        }
    }
}

void WorldCanvas::drawRainHits (juce::Graphics& g, const WarpMap& map, float H)
{
    // The width over which the hits of one row are spread.
    const float u = (float) (getWidth() / (rowsPerSecond * 24.0));
    prepareStamps();
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The search starts u left of the canvas, because the later hits of a row beyond the edge can
    // still fall inside it.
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
            // Hits step by sixths of u, so the last of six lies at 5/6 u, short of a full spread.
            // With H = 400, a pitch of 0 falls at 352 and a pitch of 1 at 40.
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
        // The tones run from the deep colour at trace 0 to halfway towards the full one at trace
        // 7, so neighbours differ slightly.
        const auto c = theme.insectsDeep.interpolatedWith (theme.insects, 0.5f * (float) j / 7.0f);
        // Both shapes are refilled for each insect, so its trace and song are painted within the
        // same turn of the loop.
        sampleInsect (map, j, W, H, lineShape, songShape);
        strokeLane (g, lineShape, canvasAlpha (c, 0.18f * layerAlpha), plainStroke (1.0f));
        glowLane (g, songShape, c, 0.85f, 1.8f);
    }
}

//==============================================================================
// Sprites and grain

juce::Image WorldCanvas::makeCacheImage (int width, int height) const
{
    // Read once, on the first call; a later change of the variable has no effect until the process
    // restarts. Any value that is not empty switches it on.
    static const bool forceSw = juce::SystemStats::getEnvironmentVariable ("OL_HALCYRA_SWSPRITES", {}).isNotEmpty();
    if (frozen || useGl || forceSw)
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Both kinds of image are created cleared, which the sprites need: their corners are not
    // painted and must stay transparent.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
}

// Draws the sprites at one pixel per canvas unit with the theme's colours baked in, so a theme
// change reaches them only when this runs again. Index i holds strength i / 5, the same scale
// spriteIndex uses.
void WorldCanvas::buildSprites()
{
    const auto& theme = halc::Col::currentRef();
    for (int i = 0; i < 6; ++i)
    {
        const float s = (float) i / 5.0f;
        {
            const float r = 1.0f + 2.2f * s;
            // Room for the halo, whose diameter is 4.8 r, rounded up, and two pixels more so its
            // soft edge is not cut. Strength 1 gives r = 3.2, so 15.36 becomes 16 and the side 18.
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
        // The gradient reaches zero alpha 32 pixels from the centre, where the circle ends, so no
        // rim shows.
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
    // The fixed seed makes the grain the same on every run.
    juce::Random r (517194);
    const juce::Image::BitmapData data (tile, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const int v = r.nextInt (256);
            // Both numbers are drawn for each pixel whatever the format, so tiles of equal size in
            // different formats carry the same pattern.
            const int a = r.nextInt (90);
            // The grey is premultiplied, as PixelARGB stores it: a = 40 and v = 128 give 20. Since
            // a stays below 90, the rounding cannot lift the grey above its alpha; the extreme, 89
            // and 255, gives 89.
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
