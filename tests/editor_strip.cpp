// The scale-sequence strip without a window: the gesture model as a table
// (tap, edge grab and drag, the 300 ms after a popup, a second finger), "+",
// the host's refresh (playhead, playing segment, flash, and a tick arriving
// mid-drag), popups watched through the host, and the pure decisions: the
// header at several widths, the lit-note maths for a twelve-tone system and
// a user tuning, segment editor bar lengths and labels.
#include "music/MusicalSystems.h"
#include "music/UserSystems.h"
#include "strip/LitNotes.h"
#include "strip/ScaleSequencerStrip.h"
#include "strip/StripGeometry.h"
#include "strip/StripGestures.h"
#include "strip/StripHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using core::ScaleSequenceSegment;
using core::ScaleSequencerConfig;
using Press = core::strip::Gestures::Press;
using P = juce::Point<float>;

ScaleSequenceSegment seg (int root, int scale, int bars, int mask = -1, bool hasDegrees = false, uint64_t degrees = 0)
{
    return { root, scale, bars, mask, hasDegrees, degrees };
}

ScaleSequencerConfig configOf (std::initializer_list<int> bars)
{
    ScaleSequencerConfig c;
    for (int b : bars)
        c.segments.push_back (seg (0, 1, b));
    return c;
}

// A strip 408 x 92: boxes from x 4 over 400 px, from y 30, 57 px high. With
// lengths 4, 2, 2 (50 px a bar) the boundaries are at 204, 304 and 404.
constexpr int W = 408, H = 92;

// A clock the test moves by hand.
struct Clock
{
    double ms = 10000.0;
    std::function<double()> fn() { return [this] { return ms; }; }
};
} // namespace

TEST (StripGeometry, BoxesTouchAndFillTheBody)
{
    const auto c = configOf ({ 4, 2, 2 });
    EXPECT_EQ (core::strip::segmentBounds (c, W, H, 0), juce::Rectangle<float> (4, 30, 200, 57));
    EXPECT_EQ (core::strip::segmentBounds (c, W, H, 1), juce::Rectangle<float> (204, 30, 100, 57));
    EXPECT_EQ (core::strip::segmentBounds (c, W, H, 2), juce::Rectangle<float> (304, 30, 100, 57));
    EXPECT_TRUE (core::strip::segmentBounds (c, W, H, 3).isEmpty());
    EXPECT_TRUE (core::strip::segmentBounds (c, W, H, -1).isEmpty());
    // Lengths adding up to nothing give no boxes and no edges to grab.
    const auto none = configOf ({ 0 });
    EXPECT_EQ (core::strip::segmentBounds (none, W, H, 0), juce::Rectangle<float>());
    EXPECT_EQ (core::strip::edgeAt (none, W, H, { 2, 0 }), -1);
    EXPECT_EQ (core::strip::addButtonBounds (W, H), juce::Rectangle<int> (379, 2, 26, 21));
    EXPECT_EQ (core::strip::addButtonBounds (20, 10), juce::Rectangle<int> (3, 2, 14, 6));
}

TEST (StripGestures, PressesAsATable)
{
    const auto c = configOf ({ 4, 2, 2 });
    const core::strip::Zones zones { { 200, 3, 150, 19 }, {}, {} };
    const struct
    {
        const char* what;
        P at;
        double sinceClose;
        bool editorOpen;
        Press kind;
        int segment;
        int selected;
    } cases[] = {
        { "tap inside the first box", { 100, 50 }, 1000, false, Press::select, 0, 0 },
        { "7 px right of a boundary grabs the left edge", { 211, 50 }, 1000, false, Press::edgeGrab, 0, -1 },
        { "7 px left of it too", { 197, 50 }, 1000, false, Press::edgeGrab, 0, -1 },
        { "8 px right selects the right box", { 212, 50 }, 1000, false, Press::select, 1, 1 },
        { "the last box's right edge", { 400, 86 }, 1000, false, Press::edgeGrab, 2, -1 },
        { "below the boxes", { 100, 88 }, 1000, false, Press::deselect, -1, -1 },
        { "the tuning pill", { 210, 10 }, 1000, false, Press::tuningPill, -1, -1 },
        { "header beside the pill", { 100, 10 }, 1000, false, Press::deselect, -1, -1 },
        { "with the editor open a tap only closes it", { 100, 50 }, 1000, true, Press::closeEditor, -1, -1 },
        { "299 ms after a popup closed: not even an edge", { 211, 50 }, 299, false, Press::ignored, -1, -1 },
        { "300 ms after: taken", { 100, 50 }, 300, false, Press::select, 0, 0 },
    };
    for (const auto& k : cases)
    {
        core::strip::Gestures g;
        g.setSize (W, H);
        g.popupClosed (5000.0);
        const auto r = g.press (c, k.at, 0, 5000.0 + k.sinceClose, zones, k.editorOpen);
        EXPECT_EQ (r.kind, k.kind) << k.what;
        EXPECT_EQ (r.segment, k.segment) << k.what;
        EXPECT_EQ (g.selectedSegment, k.selected) << k.what;
        EXPECT_EQ (g.dragging(), k.kind == Press::edgeGrab) << k.what;
    }

    // No segments: every tap in the body deselects.
    core::strip::Gestures g;
    g.setSize (W, H);
    g.selectedSegment = 2;
    EXPECT_EQ (g.press ({}, { 100, 50 }, 0, 1000.0, {}, false).kind, Press::deselect);
    EXPECT_EQ (g.selectedSegment, -1);
}

TEST (StripGestures, EdgeDragsToANewLengthClampedTo1To16)
{
    const struct
    {
        float dx;
        int bars; // of the first segment, 4 bars at 50 px a bar
    } cases[] = {
        { 0, 4 },     { 24, 4 },   { 25, 5 },    // half a bar rounds away from zero
        { -25, 3 },   { -24, 4 },  { 110, 6 },
        { -1000, 1 }, { 5000, 16 },
    };
    for (const auto& k : cases)
    {
        auto c = configOf ({ 4, 2, 2 });
        core::strip::Gestures g;
        g.setSize (W, H);
        ASSERT_EQ (g.press (c, { 204, 50 }, 3, 1000.0, {}, false).kind, Press::edgeGrab);
        g.drag (c, { 204 + k.dx, 50 }, 3);
        EXPECT_EQ (c.segments[0].lengthBars, k.bars) << k.dx;
        EXPECT_EQ (c.segments[1].lengthBars, 2);
        EXPECT_TRUE (g.release (3)) << "the release pushes, changed or not";
        EXPECT_FALSE (g.dragging());
    }

    // Each move measures bars at the current total: 4 + 2 + 2 bars, then
    // 6 + 2 + 2 once the first move landed (40 px a bar).
    auto c = configOf ({ 4, 2, 2 });
    core::strip::Gestures g;
    g.setSize (W, H);
    g.press (c, { 204, 50 }, 0, 1000.0, {}, false);
    EXPECT_TRUE (g.drag (c, { 304, 50 }, 0));
    EXPECT_EQ (c.segments[0].lengthBars, 6);
    EXPECT_TRUE (g.drag (c, { 304, 50 }, 0));
    EXPECT_EQ (c.segments[0].lengthBars, 7); // 100 px at 40 px a bar: 2.5, away from zero: 3

    // A strip without width keeps the length.
    EXPECT_EQ (core::strip::draggedLength (5, 10, 900, 0.0f), 5);
}

TEST (StripGestures, ASecondFingerDuringADragIsIgnored)
{
    auto c = configOf ({ 4, 2, 2 });
    core::strip::Gestures g;
    g.setSize (W, H);
    ASSERT_EQ (g.press (c, { 204, 50 }, 0, 1000.0, {}, false).kind, Press::edgeGrab);
    EXPECT_EQ (g.press (c, { 100, 50 }, 1, 1010.0, {}, false).kind, Press::ignored);
    EXPECT_FALSE (g.drag (c, { 404, 50 }, 1)); // the second finger drags nothing
    EXPECT_FALSE (g.release (1));              // and its release ends nothing
    EXPECT_TRUE (g.dragging());
    g.drag (c, { 254, 50 }, 0);
    EXPECT_EQ (c.segments[0].lengthBars, 5);
    EXPECT_TRUE (g.release (0));
    EXPECT_FALSE (g.release (0)); // nothing left to end
}

//==============================================================================
// The strip component, through its pointer entry points and hooks.

namespace
{
// A strip 408 x 92 with a sequence "in the processor" that its hooks read
// and write, and a host that keeps the popups it is handed.
struct StripRig
{
    explicit StripRig (ScaleSequencerConfig inProcessor) : processor (std::move (inProcessor)), strip (clock.fn())
    {
        strip.setSize (W, H);
        strip.hooks.getConfig = [this] { return processor; };
        strip.hooks.setConfig = [this] (const ScaleSequencerConfig& c) {
            processor = c;
            ++pushes;
        };
        strip.hooks.isRunning = [this] { return running; };
        strip.hooks.getPositionBars = [this] { return position; };
        strip.refresh();
    }

    void bindPopupHost()
    {
        strip.hooks.showPopup = [this] (juce::Component* popup, juce::Rectangle<int> anchor) {
            shown.emplace_back (popup);
            anchors.push_back (anchor);
            host.addAndMakeVisible (popup);
        };
        strip.hooks.hidePopup = [this] {
            ++hides;
            for (auto& p : shown)
                host.removeChildComponent (p.get());
            strip.popupClosed (clock.ms);
        };
    }

    Clock clock;
    ScaleSequencerConfig processor;
    int pushes = 0;
    bool running = false;
    double position = 0.0;
    core::ScaleSequencerStrip strip;
    juce::Component host;
    std::vector<std::unique_ptr<juce::Component>> shown;
    std::vector<juce::Rectangle<int>> anchors;
    int hides = 0;
};
} // namespace

TEST (Strip, ATickMidDragDoesNotLoseTheDrag)
{
    StripRig rig (configOf ({ 4, 2, 2 }));
    auto& s = rig.strip;
    s.pointerDown ({ 204, 50 }, 0, rig.clock.ms);
    s.pointerDrag ({ 304, 50 }, 0);
    ASSERT_EQ (s.config.segments[0].lengthBars, 6);
    EXPECT_EQ (rig.processor.segments[0].lengthBars, 4) << "nothing reaches the processor before the release";

    s.refresh(); // the editor's tick while the finger is down
    EXPECT_EQ (s.config.segments[0].lengthBars, 6);

    s.pointerUp (0);
    EXPECT_EQ (rig.pushes, 1);
    EXPECT_EQ (rig.processor.segments[0].lengthBars, 6);

    // Once released, the tick takes the processor's sequence again.
    rig.processor.segments[1].lengthBars = 3;
    s.refresh();
    EXPECT_EQ (s.config.segments[1].lengthBars, 3);
}

TEST (Strip, AddAppendsACopyOfTheLastUpToSixteen)
{
    {
        StripRig rig ({});
        rig.strip.addSegment();
        ASSERT_EQ (rig.processor.segments.size(), 1u);
        EXPECT_EQ (rig.processor.segments[0], seg (0, 1, 2));
    }
    {
        ScaleSequencerConfig c;
        c.segments.push_back (seg (7, 3, 6, 0x0A5, true, 0x1234));
        StripRig rig (c);
        rig.strip.addSegment();
        ASSERT_EQ (rig.processor.segments.size(), 2u);
        EXPECT_EQ (rig.processor.segments[1], seg (7, 3, 6, -1, true, 0x1234)) << "the 12-bit mask is dropped";
    }
    {
        ScaleSequencerConfig c;
        for (int i = 0; i < 16; ++i)
            c.segments.push_back (seg (i % 12, 1, 1));
        StripRig rig (c);
        rig.strip.addSegment();
        EXPECT_EQ (rig.pushes, 0);
        EXPECT_EQ (rig.strip.config.segments.size(), 16u);
    }
}

TEST (Strip, RefreshPlaysTheLoop)
{
    const struct
    {
        bool running;
        std::initializer_list<int> bars;
        double position;
        float phase;
        int segment;
    } cases[] = {
        { true, { 4, 2 }, 13.5, 0.25f, 0 },
        { true, { 4, 2 }, 4.0, 4.0f / 6.0f, 1 }, // a boundary belongs to the later segment
        { true, { 4, 2 }, -1.0, 5.0f / 6.0f, 1 },
        { true, { 0, 0 }, 3.0, 0.0f, 0 },        // no length: phase 0, segment 0
        { false, { 4, 2, 2 }, 3.0, -1.0f, 0 },   // stopped: no playhead, segment 0
        { true, {}, 3.0, -1.0f, -1 },            // nothing to play
    };
    for (const auto& k : cases)
    {
        StripRig rig (configOf (k.bars));
        rig.running = k.running;
        rig.position = k.position;
        rig.strip.refresh();
        EXPECT_NEAR (rig.strip.playheadPhase, k.phase, 1e-5) << k.position;
        EXPECT_EQ (rig.strip.currentSegment, k.segment) << k.position;
    }

    // A new segment flashes, 0.85 of it after its first tick, 0.7225 after
    // the next; the first segment after a stop does not.
    StripRig rig (configOf ({ 4, 2 }));
    rig.running = true;
    rig.position = 3.5;
    rig.strip.refresh();
    EXPECT_EQ (rig.strip.segmentFlash, 0.0f);
    rig.position = 4.0;
    rig.strip.refresh();
    EXPECT_NEAR (rig.strip.segmentFlash, 0.85f, 1e-6);
    rig.strip.refresh();
    EXPECT_NEAR (rig.strip.segmentFlash, 0.7225f, 1e-6);
    for (int i = 0; i < 40; ++i)
        rig.strip.refresh();
    EXPECT_EQ (rig.strip.segmentFlash, 0.0f);
    // Unbound hooks: no playhead.
    rig.strip.hooks = {};
    rig.strip.refresh();
    EXPECT_EQ (rig.strip.playheadPhase, -1.0f);
}

TEST (Strip, PopupsGoThroughTheHostAndSwallowTheClosingTap)
{
    StripRig rig (configOf ({ 4, 2, 2 }));
    auto& s = rig.strip;
    using Kind = core::ScaleSequencerStrip::PopupKind;

    // Without showPopup no popup opens.
    juce::Component::SafePointer<juce::Component> dropped;
    {
        auto popup = std::make_unique<juce::Component>();
        dropped = popup.get();
        EXPECT_FALSE (s.openPopup (std::move (popup), Kind::segmentEditor, {}));
    }
    EXPECT_EQ (dropped, nullptr);

    rig.bindPopupHost();
    ASSERT_TRUE (s.openPopup (std::make_unique<juce::Component>(), Kind::segmentEditor, { 4, 30, 200, 57 }));
    EXPECT_TRUE (s.isPopupOpen (Kind::segmentEditor));
    EXPECT_EQ (rig.anchors.back(), juce::Rectangle<int> (4, 30, 200, 57));

    // A tap on a segment while the editor is open only closes it...
    s.pointerDown ({ 250, 50 }, 0, rig.clock.ms);
    EXPECT_EQ (rig.hides, 1);
    EXPECT_FALSE (s.isPopupOpen (Kind::segmentEditor));
    EXPECT_EQ (s.gestures().selectedSegment, -1);
    s.pointerUp (0);

    // ...and for 300 ms after that nothing is taken, not even an edge.
    rig.clock.ms += 299.0;
    s.pointerDown ({ 204, 50 }, 0, rig.clock.ms);
    EXPECT_FALSE (s.gestures().dragging());
    s.pointerUp (0);
    rig.clock.ms += 1.0;
    s.pointerDown ({ 250, 50 }, 0, rig.clock.ms);
    EXPECT_EQ (s.gestures().selectedSegment, 1);
    s.pointerUp (0);

    // Opening another kind of popup closes the segment editor first.
    ASSERT_TRUE (s.openPopup (std::make_unique<juce::Component>(), Kind::segmentEditor, {}));
    ASSERT_TRUE (s.openPopup (std::make_unique<juce::Component>(), Kind::tuning, {}));
    EXPECT_EQ (rig.hides, 2);
    EXPECT_FALSE (s.isPopupOpen (Kind::segmentEditor));
    EXPECT_TRUE (s.isPopupOpen (Kind::tuning));

    // A host without hidePopup: the strip takes its popups off the window.
    rig.strip.hooks.hidePopup = nullptr;
    ASSERT_TRUE (s.openPopup (std::make_unique<juce::Component>(), Kind::segmentEditor, {}));
    rig.clock.ms += 5000.0;
    s.hideSegmentEditor();
    EXPECT_FALSE (s.isPopupOpen (Kind::segmentEditor));
    EXPECT_FALSE (s.isPopupOpen (Kind::tuning));
    EXPECT_EQ (s.gestures().lastPopupCloseMs, rig.clock.ms);
}

//==============================================================================
// Pure decisions

TEST (StripHeader, PillTitleAndCountByWidth)
{
    // Widths as measured: title 70, count 80, the system's short name 40.
    const struct
    {
        int width;
        bool pillWanted;
        bool pill, shrunk, title, count;
        juce::Rectangle<int> zone;
    } cases[] = {
        { 800, true, true, false, true, true, { 590, 3, 170, 19 } },  // wide: TUNING, full name, title, count
        { 300, true, true, true, true, false, { 196, 3, 64, 19 } },   // short name, title, no count
        { 200, true, true, true, false, false, { 96, 3, 64, 19 } },   // short name only
        { 80, true, false, false, true, true, {} },                    // no room for a pill
        { 800, false, false, false, true, true, {} },                  // no pill without setSystemIndex
    };
    for (const auto& k : cases)
    {
        core::strip::HeaderInput in;
        in.width = k.width;
        in.pillWanted = k.pillWanted;
        in.titleWidth = 70.0f;
        in.countWidth = 80.0f;
        in.shortNameWidth = 40.0f;
        const auto l = core::strip::headerLayout (in);
        EXPECT_EQ (l.pill, k.pill) << k.width;
        EXPECT_EQ (l.shrunk, k.shrunk) << k.width;
        EXPECT_EQ (l.title, k.title) << k.width;
        EXPECT_EQ (l.count, k.count) << k.width;
        EXPECT_EQ (l.pillBounds, k.zone) << k.width;
    }
    EXPECT_EQ (core::strip::segmentCountText (1), "1 SEGMENT");
    EXPECT_EQ (core::strip::segmentCountText (3), "3 SEGMENTS");
}

TEST (StripLitNotes, TwelveToneKeys)
{
    halc::lit::Voices v;
    v.count = 5;
    v.notes = { 4, 4, 7, -1, 0, 4 };
    v.levels = { 0.3f, 0.6f, 0.05f, 1.0f, 1.3f, 0.9f }; // slot 5 is beyond the count
    const struct
    {
        int p;
        bool lit;
        float level;
    } cases[] = {
        { 4, true, 0.6f },  // the louder of two slots; the unused slot 5 does not count
        { 7, true, 0.05f }, // exactly at the threshold
        { 0, true, 1.0f },  // 1.3 reported as 1
        { 2, false, -9.0f },
    };
    for (const auto& k : cases)
    {
        float level = -9.0f;
        EXPECT_EQ (halc::lit::noteLit (v, k.p, level), k.lit) << k.p;
        EXPECT_FLOAT_EQ (level, k.level) << k.p;
    }
    v.levels[2] = 0.049f;
    float level = -9.0f;
    EXPECT_FALSE (halc::lit::noteLit (v, 7, level));
    EXPECT_EQ (level, -9.0f) << "an unlit key leaves the level alone";
    v.count = 0;
    EXPECT_FALSE (halc::lit::noteLit (v, 4, level));
}

TEST (StripLitNotes, DegreesOfTunedSystems)
{
    halc::lit::Voices v;
    v.count = 5;
    v.steps = { 62, 59, -1, 79, 80 };
    v.levels = { 1.0f, 0.5f, 1.0f, 0.8f, 0.7f };
    const struct
    {
        int degree, steps, refKey;
        bool lit;
        float level;
    } cases[] = {
        { 2, 24, 60, true, 1.0f },   // 24 steps from key 60: key 62 is degree 2
        { 23, 24, 60, true, 0.5f },  // key 59 wraps to degree 23
        { 0, 19, 60, true, 0.8f },   // a 19-note user tuning: key 79 is a period up
        { 1, 19, 60, true, 0.7f },
        { 3, 19, 60, false, -9.0f },
        { 2, 0, 60, false, -9.0f },  // a system without steps lights nothing
    };
    for (const auto& k : cases)
    {
        float level = -9.0f;
        EXPECT_EQ (halc::lit::degreeLit (v, k.degree, k.steps, k.refKey, level), k.lit) << k.degree << "/" << k.steps;
        EXPECT_FLOAT_EQ (level, k.level) << k.degree << "/" << k.steps;
    }
}

TEST (StripDecisions, BarLengthsLabelsAndColours)
{
    const std::pair<int, int> bars[] = { { 1, 0 }, { 4, 3 }, { 5, 3 }, { 7, 4 }, { 10, 5 }, { 14, 6 }, { 16, 7 }, { 40, 7 }, { -3, 0 } };
    for (const auto& [length, index] : bars)
        EXPECT_EQ (core::strip::barsIndexFor (length), index) << length;

    using S = core::ScaleSequencerStrip;
    EXPECT_EQ (S::labelOf (seg (9, 2, 4), 0), "A Min");
    EXPECT_EQ (S::labelOf (seg (1, 1, 4, 0x091), 0), "C# Maj*");
    EXPECT_EQ (S::barText (1), "1 BAR");
    EXPECT_EQ (S::barText (12), "12 BARS");

    // A user tuning: its scale's short name, "*" for a custom degree mask,
    // the system's own short name while it has no scales.
    core::Tuning t;
    t.degreeCount = 19;
    const int sys = core::registerUserSystem ("Nineteen", "N19", t, 0x19);
    ASSERT_GE (sys, core::kNumBuiltInSystems);
    EXPECT_EQ (S::labelOf (seg (2, 0, 4), sys), "D N19");
    std::array<bool, 64> degrees {};
    degrees[0] = degrees[5] = true;
    ASSERT_TRUE (core::addUserSystemMode (sys, "Two", "2a", degrees));
    EXPECT_EQ (S::labelOf (seg (2, 0, 4, -1, true, 3), sys), "D 2a*");

    // Derived colours step 1/16 around the wheel, 30 % less saturated and
    // 20 % darker than the accent.
    const juce::Colour accent (0xFFFF3366u);
    for (int i : { 0, 5, 15 })
    {
        const auto c = S::derivedColour (accent, i);
        float hue = accent.getHue() + (float) i / 16.0f;
        hue -= std::floor (hue);
        EXPECT_NEAR (c.getHue(), hue, 0.01f) << i;
        EXPECT_NEAR (c.getSaturation(), 0.7f * accent.getSaturation(), 0.01f) << i;
        EXPECT_NEAR (c.getBrightness(), 0.8f * accent.getBrightness(), 0.01f) << i;
        EXPECT_EQ (c.getAlpha(), 255) << i;
    }
}
