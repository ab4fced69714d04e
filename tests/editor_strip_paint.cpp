// What the scale-sequence strip paints, probed at points the geometry
// gives: lit keys on the playing segment only, a custom mask's keys, a grey
// segment's grey keys, degree cells of a 24-step system with a custom mask
// and a lit degree, the playhead at its x, and the header's tuning zone.
#include "GuiTestSupport.h"
#include "editor/PluginEditor.h"
#include "music/MusicalSystems.h"
#include "strip/ScaleSequencerStrip.h"
#include "strip/StripGeometry.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int W = 408, H = 92;

struct PaintRig
{
    PaintRig()
    {
        HalcyraEditor::registerTypefacesOnce();
        strip.setSize (W, H);
    }

    juce::Image paint() { return guitest::paintIntoImage (strip); }

    core::ScaleSequencerStrip strip;
};

core::ScaleSequenceSegment seg (int root, int scale, int bars, int mask = -1, bool hasDegrees = false, uint64_t degrees = 0)
{
    return { root, scale, bars, mask, hasDegrees, degrees };
}

bool greenish (juce::Colour c)
{
    return c.getGreen() > 150 && c.getRed() < 130 && c.getBlue() < 130;
}

bool orangeish (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 90 && c.getGreen() < 180 && c.getBlue() < 110;
}

const juce::Colour green (0xFF20E020u);

int systemWithSteps (int steps)
{
    for (int i = 0; i < core::kNumBuiltInSystems; ++i)
        if (core::getMusicalSystem (i).tuning.degreeCount == steps)
            return i;
    return -1;
}
} // namespace

TEST (StripPaint, LitKeysOnThePlayingSegmentOnly)
{
    PaintRig rig;
    auto& s = rig.strip;
    s.config.segments = { seg (0, 1, 4, 0x091) }; // C, E and G
    s.hooks.isNoteLit = [] (int p, juce::Colour& c, float& level) {
        if (p != 4)
            return false;
        c = green;
        level = 1.0f;
        return true;
    };

    // One box of 400 px: white keys 56.7 px wide from x 5.5, from y 55 to 84.
    const auto kb = core::strip::keyboardFor (4.0f, 30.0f, 400.0f, 22.0f, 54.0f);
    const auto at = [&] (int p) { return kb.keyOf (p).getCentre().withY (80.0f).toInt(); };
    ASSERT_EQ (at (4), juce::Point<int> (147, 80));

    s.currentSegment = 0;
    auto image = rig.paint();
    EXPECT_TRUE (greenish (image.getPixelAt (at (4).x, at (4).y))) << image.getPixelAt (at (4).x, at (4).y).toDisplayString (true);
    EXPECT_FALSE (greenish (image.getPixelAt (at (7).x, at (7).y))); // in the scale, not sounding
    EXPECT_TRUE (guitest::pixelIs (image, at (2).x, at (2).y, juce::Colour (0xFF141414u))); // D: out of the mask
    const auto g = image.getPixelAt (at (7).x, at (7).y);
    EXPECT_GT (g.getRed(), g.getGreen() + 40) << "in the segment's own (red) tint";

    s.currentSegment = -1; // not playing: nothing lit
    image = rig.paint();
    EXPECT_FALSE (greenish (image.getPixelAt (at (4).x, at (4).y)));
    EXPECT_TRUE (guitest::sameColour (image.getPixelAt (at (4).x, at (4).y), image.getPixelAt (at (7).x, at (7).y), 2));
}

TEST (StripPaint, AGreySegmentKeepsGreyKeys)
{
    PaintRig rig;
    auto& s = rig.strip;
    s.config.segments = { seg (0, 1, 4) }; // C major
    s.hooks.segmentColour = [] (int) { return juce::Colour (0xFF808080u); };
    const auto image = rig.paint();
    const auto c = image.getPixelAt (260, 80); // G
    EXPECT_GT (c.getRed(), 120);
    EXPECT_NEAR (c.getRed(), c.getGreen(), 2);
    EXPECT_NEAR (c.getGreen(), c.getBlue(), 2);
}

TEST (StripPaint, DegreeCellsOfATunedSystem)
{
    const int sys = systemWithSteps (24);
    ASSERT_GE (sys, 0);
    PaintRig rig;
    auto& s = rig.strip;
    // Degrees 0 and 12 only, and degree 12 sounding.
    s.config.segments = { seg (0, 0, 4, -1, true, (1ull << 0) | (1ull << 12)) };
    s.hooks.getSystemIndex = [sys] { return sys; };
    s.hooks.isDegreeLit = [] (int d, int steps, juce::Colour& c, float& level) {
        if (d != 12 || steps != 24)
            return false;
        c = green;
        level = 1.0f;
        return true;
    };
    s.currentSegment = 0;
    const auto image = rig.paint();

    // Cells over (5.5, 53.5, 397, 32): degree d from x 5.5 + d * 397 / 24.
    const auto cell = [] (int d) { return juce::Point<int> ((int) (5.5f + (d + 0.5f) * 397.0f / 24.0f), 70); };
    const auto in0 = image.getPixelAt (cell (0).x, cell (0).y);
    EXPECT_GT (in0.getRed(), 100) << "degree 0 is in the mask";
    EXPECT_TRUE (guitest::pixelIs (image, cell (1).x, cell (1).y, juce::Colour (0xFF141414u)));
    EXPECT_TRUE (guitest::pixelIs (image, cell (7).x, cell (7).y, juce::Colour (0xFF141414u))) << "outside the mask, though in the scale";
    EXPECT_TRUE (greenish (image.getPixelAt (cell (12).x, cell (12).y)));
}

TEST (StripPaint, ThePlayheadAtItsX)
{
    PaintRig rig;
    auto& s = rig.strip;
    s.config.segments = { seg (0, 1, 4), seg (0, 1, 2), seg (0, 1, 2) };
    for (const auto& [phase, x] : { std::pair<float, int> { 0.25f, 104 }, { 0.5f, 204 }, { 0.9f, 364 } })
    {
        s.playheadPhase = phase;
        ASSERT_EQ ((int) core::strip::playheadX (phase, W), x);
        const auto image = rig.paint();
        EXPECT_TRUE (orangeish (image.getPixelAt (x, 51))) << phase << ": " << image.getPixelAt (x, 51).toDisplayString (true);
        EXPECT_FALSE (orangeish (image.getPixelAt (x + 10, 51))) << phase;
    }

    // No playhead with -1, and none with no segments whatever the phase.
    s.playheadPhase = -1.0f;
    auto image = rig.paint();
    EXPECT_FALSE (orangeish (image.getPixelAt (104, 51)));
    s.config.segments.clear();
    s.playheadPhase = 0.25f;
    s.currentSegment = 0;
    s.segmentFlash = 1.0f;
    image = rig.paint();
    for (int x = 0; x < W; ++x)
        ASSERT_FALSE (orangeish (image.getPixelAt (x, 51))) << x;
}

TEST (StripPaint, TheTuningZoneFollowsTheHeader)
{
    PaintRig rig;
    auto& s = rig.strip;
    s.setSize (800, H);
    s.config.segments = { seg (0, 1, 4) };
    rig.paint();
    EXPECT_TRUE (s.tuningZone.isEmpty()) << "no pill without setSystemIndex";

    s.hooks.setSystemIndex = [] (int) {};
    auto image = rig.paint();
    EXPECT_EQ (s.tuningZone, juce::Rectangle<int> (590, 3, 170, 19));
    // The pill's outline in the accent.
    const auto edge = image.getPixelAt (680, 3);
    EXPECT_GT (edge.getGreen(), edge.getRed()) << edge.toDisplayString (true);

    // A narrow strip shrinks the pill to the short name and keeps it at the
    // right; the title makes way.
    s.setSize (200, H);
    rig.paint();
    EXPECT_EQ (s.tuningZone.getRight(), 160);
    EXPECT_LT (s.tuningZone.getWidth(), 100);
}

TEST (StripPaint, AStripThatHasPaintedShowsWhatAFreshOneShowsAfterEachChange)
{
    // Both strips inside a parent that scales them by 4/3 at an odd place,
    // as the window does; each change is made to a strip that has painted
    // before, and to a fresh one that paints for the first time. The
    // pictures must be the same, pixel for pixel, and each change must have
    // changed the picture.
    HalcyraEditor::registerTypefacesOnce();
    struct State
    {
        int width = W, height = H;
        juce::Colour colour { 0xFFC03040u };
        juce::Colour marker { 0xFFFF3366u };
        int scale = 1, root = 0, litNote = 4, system = 0, selected = -1;
        float playhead = 0.3f;
    };
    struct Held
    {
        juce::Component parent;
        core::ScaleSequencerStrip strip;
        void take (const State& st)
        {
            parent.setBounds (0, 0, st.width * 2, st.height * 2);
            parent.addAndMakeVisible (strip);
            strip.setTransform (juce::AffineTransform::scale (4.0f / 3.0f).translated (3.0f, 7.0f));
            strip.setBounds (0, 0, st.width, st.height);
            strip.config.segments = { seg (st.root, st.scale, 4), seg (7, 2, 2) };
            strip.hooks.segmentColour = [c = st.colour] (int i) { return c.withRotatedHue ((float) i / 16.0f); };
            strip.theme.accent = st.marker;
            strip.hooks.getSystemIndex = [s = st.system] { return s; };
            strip.hooks.isNoteLit = [p = st.litNote] (int pc, juce::Colour& c, float& level) {
                c = green;
                level = 0.8f;
                return pc == p;
            };
            strip.hooks.isDegreeLit = [p = st.litNote] (int d, int, juce::Colour& c, float& level) {
                c = green;
                level = 0.8f;
                return d == p;
            };
            strip.currentSegment = 0;
            strip.playheadPhase = st.playhead;
            if (st.selected >= 0)
                strip.pointerMove (strip.getSegmentBounds (st.selected).getCentre());
        }
        juce::Image paint() { return guitest::paintIntoImage (parent); }
    };
    const auto differing = [] (const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n + std::abs (a.getWidth() * a.getHeight() - b.getWidth() * b.getHeight());
    };

    const int tuned = systemWithSteps (24);
    ASSERT_GE (tuned, 0);
    const struct
    {
        const char* what;
        std::function<void (State&)> change;
    } changes[] = {
        { "resized", [] (State& s) { s.width = 520; s.height = 110; } },
        { "theme", [] (State& s) { s.colour = juce::Colour (0xFF3070D0u); } },
        { "marker", [] (State& s) { s.marker = juce::Colour (0xFF30E0E0u); } },
        { "scale", [] (State& s) { s.scale = 5; } },
        { "root", [] (State& s) { s.root = 3; } },
        { "hover", [] (State& s) { s.selected = 1; } },
        { "lit note", [] (State& s) { s.litNote = 9; } },
        { "playhead", [] (State& s) { s.playhead = 0.7f; } },
        { "system", [tuned] (State& s) { s.system = s.system == 0 ? tuned : 0; } },
    };
    for (const bool tunedSystem : { false, true })
    {
        State st;
        if (tunedSystem)
            st.system = tuned;
        Held cached;
        cached.take (st);
        auto before = cached.paint();
        for (const auto& c : changes)
        {
            SCOPED_TRACE (juce::String (c.what) + (tunedSystem ? " (tuned)" : ""));
            c.change (st);
            cached.take (st);
            const auto after = cached.paint();
            Held fresh;
            fresh.take (st);
            EXPECT_EQ (differing (after, fresh.paint()), 0);
            EXPECT_GT (differing (after, before), 0) << "the change shows";
            before = after;
        }
    }
}
