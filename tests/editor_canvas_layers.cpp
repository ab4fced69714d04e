// The field's agent lanes, their sampling and shapes, the glow sprites and
// the grain tile.
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "field/WorldCanvas.h"
#include "hud/GlowSprite.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <cstring>
#include <memory>

namespace
{
struct LayerRig
{
    explicit LayerRig (int width = 600, int height = 400)
        : canvas (std::make_unique<WorldCanvas> (trace.world(), juce::AudioProcessor::wrapperType_Standalone,
                                                 [] { return 1000.0; }))
    {
        canvas->setSize (width, height);
        trace.world().playPosition.store (0.0);
    }

    void take (const std::vector<halc::TraceRow>& rows)
    {
        trace.append (rows);
        canvas->takeSnapshot();
    }

    WorldCanvas::WarpMap map (int agent = 0) const
    {
        return canvas->makeWarpMap (agent, (float) canvas->getWidth());
    }

    guitest::TraceFixture trace;
    std::unique_ptr<WorldCanvas> canvas;
};

struct PathShape
{
    int subPaths = 0, closed = 0, points = 0;
};

PathShape shapeOf (const juce::Path& p)
{
    PathShape s;
    juce::Path::Iterator it (p);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++s.subPaths, ++s.points;
        else if (it.elementType == juce::Path::Iterator::lineTo)
            ++s.points;
        else if (it.elementType == juce::Path::Iterator::closePath)
            ++s.closed;
    }
    return s;
}

// Restores the default theme when a test has applied another.
struct DefaultThemeAfter
{
    ~DefaultThemeAfter() { halc::Col::apply (halc::Theme::halcyra()); }
};
} // namespace

TEST (CanvasSprites, SizesIndicesAndTheme)
{
    DefaultThemeAfter restore;
    LayerRig rig;
    auto& c = *rig.canvas;
    const int hitSides[6] = { 7, 9, 12, 14, 16, 18 };
    const int dropSides[6] = { 5, 6, 6, 7, 8, 9 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (c.hitSprites[i].getWidth(), hitSides[i]) << i;
        EXPECT_EQ (c.hitSprites[i].getHeight(), hitSides[i]) << i;
        EXPECT_EQ (c.dropSprites[i].getWidth(), dropSides[i]) << i;
        EXPECT_EQ (c.hitSprites[i].getFormat(), juce::Image::ARGB);
    }
    EXPECT_EQ (c.fireflySprite.getWidth(), 64);

    const std::pair<float, int> strengths[] = { { -1.0f, 0 }, { 0.0f, 0 }, { 0.099f, 0 }, { 0.1f, 1 },
                                                { 0.5f, 3 },  { 0.89f, 4 }, { 0.9f, 5 },   { 7.0f, 5 } };
    for (const auto& [w, index] : strengths)
        EXPECT_EQ (WorldCanvas::spriteIndex (w), index) << w;

    // A new theme recolours every sprite; the grain stays as it was.
    const auto grainBefore = c.grain.createCopy();
    const auto& other = *halc::Theme::byName ("Moss");
    ASSERT_NE (other.rain, halc::Theme::halcyra().rain);
    halc::Col::apply (other);
    c.buildSprites();
    EXPECT_TRUE (guitest::pixelIs (c.hitSprites[5], 9, 9, other.rain, 2));
    EXPECT_TRUE (guitest::pixelIs (c.dropSprites[5], 4, 4, other.water, 2));
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7)
            ASSERT_EQ (c.grain.getPixelAt (x, y), grainBefore.getPixelAt (x, y));
}

TEST (CanvasSprites, GrainIsTheSameGreyNoiseEveryRun)
{
    juce::Image a (juce::Image::ARGB, 128, 128, true, juce::SoftwareImageType());
    juce::Image b (juce::Image::ARGB, 128, 128, true, juce::SoftwareImageType());
    WorldCanvas::fillGrain (a);
    WorldCanvas::fillGrain (b);
    int clear = 0;
    const juce::Image::BitmapData data (a, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            ASSERT_EQ (p->getRed(), p->getGreen());
            ASSERT_EQ (p->getRed(), p->getBlue());
            ASSERT_LT (p->getAlpha(), 90);
            ASSERT_LE (p->getRed(), p->getAlpha()); // premultiplied
            clear += p->getAlpha() == 0 ? 1 : 0;
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y));
        }
    EXPECT_GT (clear, 100); // about one in ninety of 16384
    EXPECT_LT (clear, 280);

    // The tile is the seeded noise itself: shade, then opacity, pixel by
    // pixel along the rows, from the seed every window shares.
    juce::Random replay (517194);
    for (int x = 0; x < 3; ++x)
    {
        const int v = replay.nextInt (256), alpha = replay.nextInt (90);
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, 0));
        EXPECT_EQ (p->getAlpha(), alpha) << "pixel " << x;
        EXPECT_NEAR (p->getRed(), alpha * v / 256.0, 1.0) << "pixel " << x; // premultiplied
    }
}

TEST (CanvasLanes, SamplingEndsOnTheNewestRow)
{
    for (const int width : { 100, 600, 3000 })
    {
        SCOPED_TRACE (width);
        LayerRig rig (width);
        rig.take (std::vector<halc::TraceRow> (1462));
        const auto s = rig.canvas->sampleRows (rig.map(), (float) width);
        const double rowWidth = width / (48000.0 / 1024.0 * 29.0);
        EXPECT_EQ (s.stride, std::max (1, (int) (2.0 / rowWidth)));
        EXPECT_EQ ((rig.canvas->rowCount - 1 - s.first) % s.stride, 0);
        // The first sampled row is on screen, or the stride's step before it.
        EXPECT_GE (rig.map().xOf (rig.canvas->rowEndSample (s.first)), -8.0f - s.stride * rowWidth);
    }
}

TEST (CanvasLanes, RainBandsSplitAndPassesBreak)
{
    LayerRig rig (3000); // a row per two pixels or more: every row sampled
    std::vector<halc::TraceRow> rows (1462);
    for (size_t i = 1300; i < 1400; ++i)
    {
        rows[i].rainfall = i == 1350 ? 0.03f : 0.5f;
        rows[i].carLevel = (i / 20) % 2 == 0 ? 0.5f : 0.0f; // on and off
        rows[i].carProgress = 0.5f;
    }
    rows[1320].trainLevel = rows[1321].trainLevel = 0.6f;
    rows[1321].callLevel = 0.7f;
    rig.take (rows);
    const auto map = rig.map();
    ASSERT_EQ (rig.canvas->sampleRows (map, 3000.0f).stride, 1);

    const auto band = shapeOf (rig.canvas->rainBlobPath (map, 3000.0f, 400.0f));
    EXPECT_EQ (band.subPaths, 2);
    EXPECT_EQ (band.closed, 2);
    EXPECT_EQ (band.points, 2 * 99);

    const auto h = rig.canvas->horizonPaths (map, 3000.0f, 400.0f);
    EXPECT_EQ (shapeOf (h.passA).subPaths, 2); // rows 1320-39 and 1360-79
    EXPECT_EQ (shapeOf (h.passB).subPaths, 1);
    EXPECT_FLOAT_EQ (h.callLevel, 0.7f);
    EXPECT_FLOAT_EQ (h.callPoint.x, map.xOf (rig.canvas->rowEndSample (1321)));
    EXPECT_FLOAT_EQ (h.callPoint.y, (0.03f + 0.075f * 0.0f) * 400.0f);

    // No call above 0.1 on the train: no call point.
    LayerRig calm (3000);
    rows.assign (10, {});
    rows[5].trainLevel = 0.5f;
    rows[5].callLevel = 0.1f;
    calm.take (rows);
    EXPECT_EQ (calm.canvas->horizonPaths (calm.map(), 3000.0f, 400.0f).callLevel, 0.0f);
}

TEST (CanvasLanes, WindRidgeIsNeverBroken)
{
    LayerRig rig;
    std::vector<halc::TraceRow> rows (1462);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].windLevel = 0.5f + 0.5f * std::sin (0.05f * (float) i);
    rig.take (rows);

    // A held wind pinned at the left edge, read from 20 s back: the rows
    // before it fall off the left edge, the rest fold between it and NOW.
    auto& w = rig.trace.world();
    w.grips[0].shownState.store (1);
    w.grips[0].shownMix.store (1.0f);
    w.grips[0].shownReadPos.store ((double) w.renderedSamples.load() - 20.0 * 48000.0);
    WorldCanvas::Finger f;
    f.weights[0] = 1.0f;
    f.pos = { -30.0f, 100.0f };
    rig.canvas->fingers[0] = f;
    const auto map = rig.map (0);
    ASSERT_TRUE (map.warped);
    ASSERT_FLOAT_EQ (map.heldX, 0.0f);

    const auto [ridge, body] = rig.canvas->windPaths (map, 600.0f, 400.0f);
    const auto r = shapeOf (ridge), b = shapeOf (body);
    EXPECT_EQ (r.subPaths, 1);
    EXPECT_EQ (b.subPaths, 1);
    EXPECT_EQ (b.closed, 1);
    EXPECT_EQ (b.points, 2 * r.points);
    EXPECT_GE (ridge.getBounds().getX(), -8.0f - 1.0f);
}

TEST (CanvasLanes, PaintedSongsNotesAndHitsWithOutOfRangeCounts)
{
    // Rows on screen for the water (x >= -8) and the rain hits (x >= -u).
    int waterRows = 0, rainRows = 0;
    const auto paint = [&] (bool loud, int notes, int splashes, int* blits) {
        LayerRig rig;
        std::vector<halc::TraceRow> rows (1462);
        for (auto& row : rows)
        {
            row.insectPos[0] = 0.5f;
            row.insectGlow[0] = loud ? 1.0f : 0.0f;
            row.rippleCount = notes;
            row.splashCount = splashes;
        }
        rig.take (rows);
        rig.canvas->statBlits = 0;
        const auto map = rig.map();
        const float u = 600.0f / (48000.0f / 1024.0f * 24.0f);
        waterRows = rainRows = 0;
        for (int i = 0; i < rig.canvas->rowCount; ++i)
        {
            const float x = map.xOf (rig.canvas->rowEndSample (i));
            waterRows += x >= -8.0f ? 1 : 0;
            rainRows += x >= -u ? 1 : 0;
        }
        auto image = guitest::paintIntoImage (*rig.canvas);
        *blits = rig.canvas->statBlits;
        return image;
    };
    int quietBlits = 0, loudBlits = 0, hostileBlits = 0;
    const auto quiet = paint (false, 0, 0, &quietBlits);
    const auto loud = paint (true, 0, 0, &loudBlits);
    EXPECT_EQ (quietBlits, 0);

    // The song's glow along the insect's lane (y = 0.51 H), near NOW.
    const int y = (int) (400.0f * (0.94f + (0.08f - 0.94f) * 0.5f));
    EXPECT_GT (loud.getPixelAt (500, y).getBrightness(), quiet.getPixelAt (500, y).getBrightness() + 0.05f);

    // Counts past their arrays draw at most 4 notes and 6 splashes a row;
    // negative ones nothing.
    paint (false, 99, 99, &hostileBlits);
    EXPECT_GT (waterRows, 1000);
    EXPECT_EQ (hostileBlits, 4 * waterRows + 6 * rainRows);
    int negativeBlits = -1;
    paint (false, -5, -5, &negativeBlits);
    EXPECT_EQ (negativeBlits, 0);
}

TEST (CanvasLanes, PaintedRidgeBandAndHitLieWhereTheirRowsPutThem)
{
    constexpr int width = 600, height = 400;
    LayerRig rig (width, height);
    auto& c = *rig.canvas;
    std::vector<halc::TraceRow> rows (1462);
    for (auto& row : rows)
    {
        row.windCut = 0.5f;
        row.windLevel = 0.5f;
        row.rainfall = 0.5f;
        row.rainPitch = 0.5f;
    }
    const int hitRow = (int) rows.size() - 201;
    rows[(size_t) hitRow].splashCount = 1;
    rows[(size_t) hitRow].splashes[0].pitchNorm = 0.25f;
    rows[(size_t) hitRow].splashes[0].ampNorm = 1.0f;
    rig.take (rows);
    const auto map = rig.map();

    // Each layer alone on a clear image.
    const auto layer = [&] (void (WorldCanvas::*draw) (juce::Graphics&, const WorldCanvas::WarpMap&, float)) {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        (c.*draw) (g, map, (float) height);
        return image;
    };
    const auto& theme = halc::Col::currentRef();

    // The ridge at the newest row, 0.2 H times the level above the lane's
    // centre (0.39 H), in the wind's ink halfway to its deep shade; the body
    // thinly below it down to its base (0.45 H); clear sky well above.
    const auto wind = layer (&WorldCanvas::drawWind);
    const auto ink = theme.windDeep.interpolatedWith (theme.wind, 0.5f);
    const auto ridge = wind.getPixelAt (width - 4, 116);
    EXPECT_GT (ridge.getAlpha(), 150);
    EXPECT_LT (guitest::colourDistance (ridge.withAlpha ((juce::uint8) 255), ink), 24);
    const auto body = wind.getPixelAt (width - 4, 150);
    EXPECT_NEAR (body.getAlpha(), 0.16f * 255.0f, 2.0f);
    EXPECT_LT (guitest::colourDistance (body.withAlpha ((juce::uint8) 255), ink), 24);
    EXPECT_EQ (wind.getPixelAt (width - 4, 60).getAlpha(), 0);
    EXPECT_EQ (wind.getPixelAt (width - 4, 200).getAlpha(), 0);

    // The rain band: 0.49 H across, 0.2 H to either side, filled thinly in
    // its ink; nothing outside it.
    const auto rain = layer (&WorldCanvas::drawRainBlob);
    const auto fill = rain.getPixelAt (300, 196);
    EXPECT_NEAR (fill.getAlpha(), 0.14f * 255.0f, 2.0f);
    EXPECT_LT (guitest::colourDistance (fill.withAlpha ((juce::uint8) 255), juce::Colour (0xFF3A5D86u)), 24);
    EXPECT_EQ (rain.getPixelAt (300, 100).getAlpha(), 0);
    EXPECT_EQ (rain.getPixelAt (300, 300).getAlpha(), 0);

    // One hit, centred on its row's x at its pitch's height, and nowhere else.
    const auto hits = layer (&WorldCanvas::drawRainHits);
    const int hx = juce::roundToInt (map.xOf (c.rowEndSample (hitRow))), hy = 274;
    const auto centre = hits.getPixelAt (hx, hy);
    EXPECT_GT (centre.getAlpha(), 100);
    EXPECT_LT (guitest::colourDistance (centre.withAlpha ((juce::uint8) 255), theme.rain), 40);
    for (const auto& away : { juce::Point<int> (hx - 30, hy), { hx + 30, hy }, { hx, hy - 30 }, { hx, hy + 30 } })
        EXPECT_EQ (hits.getPixelAt (away.x, away.y).getAlpha(), 0) << away.toString();
}

// What painting keeps between frames (the sky, the grain, the vignette, the
// glows and the stamps, drawn at device pixels) is drawn again when the
// canvas changes size or scale and when the theme changes: a canvas that has
// painted before shows, pixel for pixel, what a new canvas shows.
TEST (CanvasCache, LayersRebuiltOnResizeScaleAndTheme)
{
    DefaultThemeAfter restore;
    const ScopedEnv freeze ("OL_UITEST_FREEZE", "1"); // no grain wander, no particles

    std::vector<halc::TraceRow> rows (300, guitest::TraceFixture::row (0.3f, 0.5f, 0.6f));
    for (size_t i = 0; i < rows.size(); i += 3)
    {
        rows[i].splashCount = 2;
        rows[i].splashes[0] = { 0.5f, 0.8f };
        rows[i].splashes[1] = { 0.3f, 0.2f };
        rows[i].rippleCount = 1;
        rows[i].ripples[0] = { 0.4f, 0.9f };
        rows[i].flash = 0.5f;
    }
    const auto paint = [] (WorldCanvas& c, float scale) {
        juce::Image image (juce::Image::RGB, (int) std::ceil ((float) c.getWidth() * scale),
                           (int) std::ceil ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
        return image;
    };
    const auto fresh = [&] (int width, int height, float scale) {
        LayerRig rig (width, height);
        rig.take (rows);
        return paint (*rig.canvas, scale);
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) -> ::testing::AssertionResult {
        if (a.getBounds() != b.getBounds())
            return ::testing::AssertionFailure() << "sizes differ";
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (guitest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 3)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << a.getPixelAt (x, y).toDisplayString (false) << ", fresh "
                                                         << b.getPixelAt (x, y).toDisplayString (false);
        return ::testing::AssertionSuccess();
    };

    LayerRig rig;
    rig.take (rows);
    auto& canvas = *rig.canvas;
    const auto before = paint (canvas, 1.0f);
    ASSERT_TRUE (same (before, fresh (600, 400, 1.0f)));

    // Another theme: the sky, the glows and the stamps take its colours.
    halc::Col::apply (*halc::Theme::byName ("Moss"));
    const auto recoloured = paint (canvas, 1.0f);
    EXPECT_GT (guitest::colourDistance (recoloured.getPixelAt (300, 3), before.getPixelAt (300, 3)), 6);
    EXPECT_TRUE (same (recoloured, fresh (600, 400, 1.0f)));

    // Another size: the vignette and the sky span the new canvas.
    canvas.setSize (800, 500);
    const auto larger = paint (canvas, 1.0f);
    EXPECT_GT (guitest::colourDistance (larger.getPixelAt (599, 399), recoloured.getPixelAt (599, 399)), 6);
    EXPECT_TRUE (same (larger, fresh (800, 500, 1.0f)));

    // Another scale: everything is drawn at the new device pixels.
    EXPECT_TRUE (same (paint (canvas, 1.5f), fresh (800, 500, 1.5f)));
    EXPECT_TRUE (same (paint (canvas, 1.0f), larger));
}

// The snapshot copies only new rows under the trace lock, and holds what a
// full copy of the newest rows holds.
TEST (CanvasCache, SnapshotHoldsTheNewestRows)
{
    LayerRig rig;
    std::vector<halc::TraceRow> all ((size_t) halc::World::traceSize);
    for (int step = 0; step < 12; ++step)
    {
        std::vector<halc::TraceRow> batch ((size_t) (step == 5 ? 2000 : 1 + step % 3));
        for (size_t i = 0; i < batch.size(); ++i)
            batch[i] = guitest::TraceFixture::row ((float) step / 12.0f, (float) i / (float) batch.size());
        rig.take (batch);
        const auto& c = *rig.canvas;
        int64_t end = 0;
        const int n = rig.trace.world().readTrace (all.data(), canvasSnapshotRows (c.rowsPerSecond, 4096), &end);
        ASSERT_EQ (c.rowCount, n);
        ASSERT_EQ (c.rowsEnd, end);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (std::memcmp (&c.rows[(size_t) i], &all[(size_t) i], offsetof (halc::TraceRow, worldMarkId) + 1), 0)
                << "step " << step << " row " << i;
    }
}

// A layer blended straight into an image's bytes shows what the framework's
// own drawing of it at the same whole pixels, opacity and clip shows: inside
// the image, cut at each of its edges and corners, cut by a clip, and not at
// all at an opacity of zero, below zero or not a number.
TEST (CanvasCache, ByteBlendAgreesWithTheFrameworksDrawing)
{
    halc::PixelLayer sprite;
    sprite.redraw (40.0f, 30.0f, 1.0f, 1u, [] (juce::Graphics& g) {
        const auto ink = juce::Colour (0xFF7FA8E0u);
        g.setGradientFill (juce::ColourGradient (ink, 20.0f, 15.0f, ink.withAlpha ((juce::uint8) 0), 38.0f, 15.0f, true));
        g.fillEllipse (2.0f, 1.0f, 36.0f, 28.0f);
        g.setColour (juce::Colour (0xFFF0E0C0u));
        g.fillEllipse (15.0f, 10.0f, 10.0f, 10.0f);
    });
    const auto ground = [] {
        juce::Image image (juce::Image::RGB, 120, 90, false, juce::SoftwareImageType());
        juce::Random r (7);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256),
                                                      (juce::uint8) r.nextInt (256)));
        return image;
    };
    const juce::Rectangle<int> whole (120, 90);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int x, y;
        float opacity;
        juce::Rectangle<int> clip;
        bool drawn;
    };
    const Case cases[] = {
        { "inside", 40, 30, 1.0f, whole, true },
        { "faint", 40, 30, 0.3f, whole, true },
        { "almost opaque", 40, 30, 0.995f, whole, true },
        { "over the left edge", -17, 30, 0.7f, whole, true },
        { "over the right edge", 97, 30, 0.7f, whole, true },
        { "over the top edge", 40, -12, 0.7f, whole, true },
        { "over the bottom edge", 40, 75, 0.7f, whole, true },
        { "over a corner", 100, -20, 0.9f, whole, true },
        { "outside", 130, 30, 1.0f, whole, false },
        { "clipped", 40, 30, 0.8f, { 55, 0, 65, 90 }, true },
        { "zero opacity", 40, 30, 0.0f, whole, false },
        { "negative opacity", 40, 30, -0.5f, whole, false },
        { "no opacity", 40, 30, nan, whole, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = ground();
        auto framework = ground();
        if (c.drawn)
        {
            juce::Graphics g (framework);
            g.reduceClipRegion (c.clip);
            g.setOpacity (c.opacity);
            g.drawImageAt (sprite.image, c.x, c.y);
        }
        auto bytes = ground();
        {
            const juce::Image::BitmapData data (bytes, juce::Image::BitmapData::readWrite);
            sprite.blendInto (data, c.x, c.y, halc::opacityOf (c.opacity), c.clip);
        }
        int changed = 0, worst = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto a = bytes.getPixelAt (x, y), b = framework.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
                changed += a != before.getPixelAt (x, y) ? 1 : 0;
                if (! c.clip.contains (x, y))
                {
                    ASSERT_EQ (a, before.getPixelAt (x, y)) << x << ", " << y;
                }
            }
        EXPECT_LE (worst, 1); // the same sums; one level spares a change of rounding
        EXPECT_EQ (changed > 0, c.drawn);
    }
}

// A glow sprite computed straight into byte planes holds what the
// framework's gradient-filled ellipse holds, pixel by pixel, to a level:
// round and squashed, small and large (the largest table of colours), at
// whole and fractional scales; and blended into a frame it lands as that
// image does.
TEST (CanvasCache, GlowBytesAgreeWithTheFrameworksGradient)
{
    struct Case
    {
        const char* what;
        juce::uint32 colour;
        int radius;
        float squash, scale;
    };
    const Case cases[] = {
        { "round at one", 0xFFFFF0C8u, 60, 1.0f, 1.0f },
        { "round, fractional scale", 0xFFCFD8EAu, 37, 1.0f, 1.333f },
        { "tiny", 0xFF7FA8E0u, 1, 1.0f, 1.0f },
        { "small", 0x806F92A8u, 5, 1.0f, 2.0f },
        { "fog bank", 0xFF6F92A8u, 384, 0.35f, 1.0f },
        { "fog bank, fractional scale", 0xFF9FC8C0u, 417, 0.35f, 1.6f },
        { "odd squash", 0xFFE04020u, 90, 0.61f, 1.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        halc::PixelLayer framework, bytes;
        halc::drawGlowSprite (framework, juce::Colour (c.colour), c.radius, c.squash, c.scale, 7u, false);
        // Over what an earlier, larger and rounder white glow left in the
        // planes: every byte is written again.
        halc::drawGlowSprite (bytes, juce::Colours::white, c.radius + 3, 1.0f, c.scale, 3u, true);
        halc::drawGlowSprite (bytes, juce::Colour (c.colour), c.radius, c.squash, c.scale, 7u, true);
        ASSERT_TRUE (framework.image.isValid());
        EXPECT_FALSE (bytes.image.isValid());
        EXPECT_TRUE (bytes.isCurrent (c.scale, 7u));
        ASSERT_EQ (bytes.pixelWidth(), framework.image.getWidth());
        ASSERT_EQ (bytes.pixelHeight(), framework.image.getHeight());
        std::vector<uint8_t> colour, alpha;
        halc::splitArgb (framework.image, 256u, colour, alpha);
        ASSERT_EQ (colour.size(), bytes.colourBytes.size());
        ASSERT_EQ (alpha.size(), bytes.alphaBytes.size());
        int worst = 0, lit = 0;
        for (size_t i = 0; i < colour.size(); ++i)
        {
            worst = std::max ({ worst, std::abs (colour[i] - bytes.colourBytes[i]), std::abs (alpha[i] - bytes.alphaBytes[i]) });
            lit += alpha[i] > 0 ? 1 : 0;
        }
        EXPECT_LE (worst, 1);
        EXPECT_GT (lit, 0);

        // Blended into a frame at an opacity, both give the same pixels.
        const int w = bytes.pixelWidth() + 40, h = bytes.pixelHeight() + 30;
        juce::Image a (juce::Image::RGB, w, h, false, juce::SoftwareImageType()), b (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        a.clear (a.getBounds(), juce::Colour (0xFF203040u));
        b.clear (b.getBounds(), juce::Colour (0xFF203040u));
        framework.blendInto (juce::Image::BitmapData (a, juce::Image::BitmapData::readWrite), 13, 9, 200u, a.getBounds());
        bytes.blendInto (juce::Image::BitmapData (b, juce::Image::BitmapData::readWrite), 13, 9, 200u, b.getBounds());
        int framed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                framed = std::max ({ framed, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                     std::abs (p.getBlue() - q.getBlue()) });
            }
        EXPECT_LE (framed, 1);
    }
}

// What the canvas blends into its frame's bytes (the rain-hit and water-drop
// stamps, the future's veil and held loops' bands) lands where, and as, the
// framework draws it through a graphics context with the frame's scale and
// offset: at fractional positions, across the frame's edges, and inside a
// focus pass's clip only.
TEST (CanvasCache, FrameStampsAndFillsAgreeWithTheFrameworksDrawing)
{
    LayerRig rig (200, 120);
    auto& c = *rig.canvas;
    struct Case
    {
        const char* what;
        float scale;
        juce::Point<float> offset;
        juce::Rectangle<int> clip; // in canvas units; empty: none
    };
    const Case cases[] = {
        { "whole pixels", 1.0f, {}, {} },
        { "scaled", 1.333f, { 0.0f, 0.0f }, {} },
        { "scaled and offset", 1.5f, { 0.37f, 0.81f }, {} },
        { "clipped", 1.25f, { 0.5f, 0.25f }, { 70, 0, 131, 120 } },
    };
    const juce::Point<float> points[] = { { 20.3f, 30.7f }, { 101.5f, 60.5f }, { -1.2f, 50.0f }, { 199.4f, 119.6f },
                                          { 150.0f, -2.5f }, { 80.25f, 118.9f } };
    const juce::Rectangle<float> areas[] = { { 120.4f, 0.0f, 79.6f, 120.0f }, { 30.2f, 10.7f, 0.4f, 50.0f },
                                             { 40.6f, 20.3f, 1.0f, 80.2f }, { 150.5f, 60.25f, 80.0f, 0.5f },
                                             { -5.0f, 100.1f, 60.3f, 30.0f } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        c.paintScale = k.scale;
        c.frameOffset = k.offset;
        c.prepareStamps();
        const int w = (int) std::ceil (200.0f * k.scale + k.offset.x), h = (int) std::ceil (120.0f * k.scale + k.offset.y);
        juce::Image ground (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        juce::Random r (11);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ground.setPixelAt (x, y, juce::Colour ((juce::uint8) r.nextInt (256), (juce::uint8) r.nextInt (256),
                                                       (juce::uint8) r.nextInt (256)));
        const auto transform = juce::AffineTransform::scale (k.scale).translated (k.offset);
        const auto draw = [&] (juce::Graphics& g) {
            for (size_t i = 0; i < std::size (points); ++i)
                c.stampSprite (g, c.hitStamps[i % 6], points[i], 0.3f + 0.14f * (float) i);
            for (size_t i = 0; i < std::size (points); ++i)
                c.stampSprite (g, c.dropStamps[(i + 3) % 6], points[i] + juce::Point<float> (7.3f, 3.1f), 0.97f);
            for (size_t i = 0; i < std::size (areas); ++i)
                c.fillArea (g, areas[i], juce::Colour (0xFF203040u + 0x00251505u * (juce::uint32) i).withAlpha (0.2f + 0.19f * (float) i));
        };

        auto framework = ground.createCopy();
        {
            juce::Graphics g (framework);
            g.addTransform (transform);
            if (! k.clip.isEmpty())
                g.reduceClipRegion (k.clip);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            draw (g);
        }
        c.frameImage = ground.createCopy();
        c.frameClip = c.frameImage.getBounds();
        if (! k.clip.isEmpty())
            c.frameClip = c.frameClip.getIntersection (k.clip.transformedBy (transform));
        c.intoFrame = true;
        {
            juce::Graphics unused (c.frameImage);
            unused.addTransform (transform);
            draw (unused);
        }
        c.intoFrame = false;

        int worst = 0, changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto a = c.frameImage.getPixelAt (x, y), b = framework.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
                changed += a != ground.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_LE (worst, 1); // the same sums; one level spares a change of rounding
        EXPECT_GT (changed, 1000);
    }
}
