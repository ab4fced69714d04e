// The field canvas: its switches, the trace snapshot, the frame clock and
// rate, letting go of the world, the warp map, and what a frame paints from
// hand-built trace rows.
#include "GuiTestSupport.h"
#include "TempFolder.h"
#include "field/WorldCanvas.h"
#include "hud/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

// A canvas on a hand-built world with a clock the test moves.
struct CanvasRig
{
    explicit CanvasRig (Wrapper wrapper = juce::AudioProcessor::wrapperType_Standalone)
        : canvas (std::make_unique<WorldCanvas> (trace.world(), wrapper, [this] { return now; }))
    {
        canvas->setSize (600, 400);
    }

    // Puts the canvas on the display, so it is showing.
    void show()
    {
        canvas->addToDesktop (0);
        canvas->setVisible (true);
    }

    ~CanvasRig()
    {
        if (canvas != nullptr && canvas->isOnDesktop())
            canvas->removeFromDesktop();
    }

    double now = 1000.0;
    guitest::TraceFixture trace;
    std::unique_ptr<WorldCanvas> canvas;
};

std::vector<halc::TraceRow> quietRows (int n, float dayFrac)
{
    return std::vector<halc::TraceRow> ((size_t) n, guitest::TraceFixture::row (dayFrac));
}

} // namespace

TEST (CanvasSwitches, OpenGlFollowsTheSwitchesAndTheHost)
{
    struct Case
    {
        bool standalone;
        std::map<std::string, std::string> env;
        bool frozen, inHost, useGl;
    };
    const Case cases[] = {
        { true, {}, false, false, true },
        { false, {}, false, true, false },
        { false, { { "OL_HALCYRA_FORCE_GL", "1" } }, false, true, true },
        { true, { { "OL_GIGDECK_HOST", "1" } }, false, true, false },
        { true, { { "OL_HALCYRA_NOGL", "1" }, { "OL_HALCYRA_FORCE_GL", "1" } }, false, false, false },
        { true, { { "OL_UITEST_FREEZE", "1" } }, true, false, false },
        { false, { { "OL_UITEST_FREEZE", "1" }, { "OL_HALCYRA_FORCE_GL", "1" } }, true, true, false },
        { true, { { "OL_HALCYRA_NOGL", "" } }, false, false, true }, // empty counts as unset
    };
    for (const auto& c : cases)
    {
        const auto s = CanvasSwitches::read (c.standalone, [&c] (const char* name) {
            const auto it = c.env.find (name);
            return it == c.env.end() ? juce::String() : juce::String (it->second);
        });
        SCOPED_TRACE (testing::Message() << "standalone " << c.standalone << ", " << c.env.size() << " switches");
        EXPECT_EQ (s.frozen, c.frozen);
        EXPECT_EQ (s.inHost, c.inHost);
        EXPECT_EQ (s.useGl, c.useGl);
    }
}

TEST (CanvasSnapshot, CopiesTheNewestRowsUpToThirtyOneSeconds)
{
    EXPECT_EQ (canvasSnapshotRows (44100.0 / 1024.0, 4096), 1344);
    EXPECT_EQ (canvasSnapshotRows (48000.0 / 1024.0, 4096), 1462);
    EXPECT_EQ (canvasSnapshotRows (48000.0 / 1024.0, 100), 100);
    EXPECT_EQ (canvasSnapshotRows (192000.0 / 1024.0, 4096), 4096);

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        CanvasRig rig;
        rig.trace.world().sampleRate.store (rate);
        rig.canvas->takeSnapshot();
        EXPECT_EQ (rig.canvas->rowCount, 0); // nothing before the trace starts

        // Right after the start: what exists. Rows carry their tick index.
        std::vector<halc::TraceRow> rows (40);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].windLevel = (float) i;
        rig.trace.append (rows, 500);
        rig.canvas->takeSnapshot();
        EXPECT_EQ (rig.canvas->rowCount, 40);
        EXPECT_EQ (rig.canvas->rowsEnd, 540);
        EXPECT_EQ (rig.canvas->rows[39].windLevel, 39.0f);

        // A full ring: the newest rows, oldest first.
        rows.assign (5000, {});
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].windLevel = (float) i;
        rig.trace.append (rows);
        rig.canvas->takeSnapshot();
        const int wanted = canvasSnapshotRows (rate / 1024.0, 4096);
        ASSERT_EQ (rig.canvas->rowCount, wanted);
        EXPECT_EQ (rig.canvas->rowsEnd, 5540);
        EXPECT_EQ (rig.canvas->rows[(size_t) wanted - 1].windLevel, 4999.0f);
        EXPECT_EQ (rig.canvas->rows[0].windLevel, (float) (5000 - wanted));
    }
}

TEST (CanvasSnapshot, HeardRowFollowsTheRenderLead)
{
    CanvasRig rig;
    rig.trace.append (quietRows (100, 0.0f));
    rig.canvas->takeSnapshot();
    auto& w = rig.trace.world();
    const struct { double lead; int index; } cases[] = {
        { 0.0, 99 },           // heard = newest: past the last row is clamped to it
        { 1024.0, 99 },
        { 10.5 * 1024.0, 89 }, // truncated toward the older row
        { 1e9, 0 },            // far behind the snapshot
    };
    for (const auto& c : cases)
    {
        w.playPosition.store (c.lead);
        EXPECT_EQ (rig.canvas->heardRowIndex(), c.index) << c.lead;
    }
}

TEST (CanvasClock, FirstTickLongGapAndAgeing)
{
    CanvasRig rig;
    rig.show();
    auto& c = *rig.canvas;
    ASSERT_TRUE (c.isShowing());

    c.timerCallback(); // the first tick counts 16 ms whatever has passed
    EXPECT_NEAR (c.clockSeconds, 0.016f, 1e-6f);
    rig.now += 500.0;
    c.timerCallback(); // a long gap counts 100 ms
    EXPECT_NEAR (c.clockSeconds, 0.116f, 1e-6f);
    rig.now += 0.2;
    c.timerCallback(); // and a tiny one 1 ms
    EXPECT_NEAR (c.clockSeconds, 0.117f, 1e-6f);

    // A ripple lives 1100 ms; the NEW WORLD flash and ghosts fade.
    c.spawnRipple (10.0f, 10.0f, juce::Colours::white, 20.0f, 1.0f);
    c.ghosts.push_back ({ {}, { 10.0f, 0.0f }, 0.035f });
    c.newWorldFlash = 1.0f;
    rig.now += 1100.0;
    c.timerCallback();
    EXPECT_EQ (c.ripples.size(), 1u);
    EXPECT_TRUE (c.ghosts.empty()); // 0.035 * 0.88^6 < 0.03
    EXPECT_NEAR (c.newWorldFlash, 0.7f, 1e-5f); // six frames' worth in one 100-ms tick
    rig.now += 1.0;
    c.timerCallback();
    EXPECT_TRUE (c.ripples.empty());

    // The touch weight goes to every grip slot.
    c.touchMass = [] { return 7.0f; };
    c.timerCallback();
    for (const auto& slot : rig.trace.world().grips)
        EXPECT_EQ (slot.feel.load(), 1.0f);
}

TEST (CanvasClock, HostRateRisesWhileSomethingMovesAndFallsBack)
{
    CanvasRig standalone;
    standalone.show();
    EXPECT_EQ (standalone.canvas->getTimerInterval(), 16);
    standalone.canvas->spawnRipple (1.0f, 1.0f, juce::Colours::white, 1.0f, 1.0f);
    standalone.canvas->timerCallback();
    EXPECT_EQ (standalone.canvas->getTimerInterval(), 16);

    CanvasRig host (juce::AudioProcessor::wrapperType_VST3);
    host.show();
    auto& c = *host.canvas;
    EXPECT_EQ (c.fps, 30);
    EXPECT_EQ (c.getTimerInterval(), 33);
    c.timerCallback();
    EXPECT_EQ (c.getTimerInterval(), 33);
    c.spawnRipple (1.0f, 1.0f, juce::Colours::white, 1.0f, 1.0f);
    c.timerCallback();
    EXPECT_EQ (c.fps, 48);
    EXPECT_EQ (c.getTimerInterval(), 20);
    host.now += 1101.0;
    c.timerCallback();
    EXPECT_EQ (c.getTimerInterval(), 33);

    // The rail held counts as movement.
    c.railHeldAgent = [] { return 2; };
    c.timerCallback();
    EXPECT_EQ (c.getTimerInterval(), 20);
}

TEST (FrameClock, SlowFramesLowerTheRateQuickOnesRestoreIt)
{
    using halc::FrameClock;
    // Feeds `n` frames of `ms` each; returns the rates run at, one per frame.
    const auto feed = [] (FrameClock& clock, int n, double ms, int ceiling) {
        std::vector<int> rates;
        for (int i = 0; i < n; ++i)
            rates.push_back (clock.addFrame (ms, ceiling));
        return rates;
    };
    // Every change one step of the table, never under 20, and the frames
    // after a change judged at the new rate before the next one.
    const auto checkSteps = [] (const std::vector<int>& rates, int from) {
        int last = from, sinceChange = 100;
        for (const int r : rates)
        {
            ++sinceChange;
            EXPECT_GE (r, FrameClock::slowest);
            if (r == last)
                continue;
            const int* at = std::find (std::begin (FrameClock::rates), std::end (FrameClock::rates), last);
            ASSERT_NE (at, std::end (FrameClock::rates));
            EXPECT_TRUE ((at + 1 < std::end (FrameClock::rates) && at[1] == r) || (at > FrameClock::rates && at[-1] == r))
                << last << " to " << r;
            EXPECT_GT (sinceChange, 5);
            sinceChange = 0;
            last = r;
        }
    };

    FrameClock clock;
    EXPECT_EQ (clock.rate (60), 60);
    EXPECT_EQ (feed (clock, 40, 6.0, 60).back(), 60); // 6 of 16 ms: input keeps more than half

    // 12 ms frames: slower until they take at most half the period (25 ms).
    auto rates = feed (clock, 40, 12.0, 60);
    checkSteps (rates, 60);
    EXPECT_EQ (rates.back(), 40);

    // Painting longer than any period: down to 20 frames a second, no further.
    rates = feed (clock, 60, 70.0, 60);
    checkSteps (rates, 40);
    EXPECT_EQ (rates.back(), 20);

    // One slow frame among quick ones moves nothing.
    FrameClock steady;
    feed (steady, 20, 4.0, 60);
    EXPECT_EQ (steady.addFrame (80.0, 60), 60);
    EXPECT_EQ (feed (steady, 20, 4.0, 60).back(), 60);

    // Quick frames again: back up step by step to what the canvas wants.
    rates = feed (clock, 60, 3.0, 60);
    checkSteps (rates, 20);
    EXPECT_EQ (rates.back(), 60);

    // In a host the canvas wants 30 at rest and 48 while something moves.
    EXPECT_EQ (clock.addFrame (3.0, 30), 30);
    EXPECT_EQ (clock.addFrame (3.0, 48), 48);
    EXPECT_EQ (feed (clock, 60, 70.0, 30).back(), 20);
    EXPECT_EQ (feed (clock, 60, 3.0, 30).back(), 30);

    // A cost that is not a number counts as nothing.
    EXPECT_EQ (feed (clock, 40, std::nan (""), 60).back(), 60);
}

TEST (CanvasClock, SlowFramesSlowTheTimerQuickOnesRestoreIt)
{
    // A clock that moves on by `step` every time it is read: every paint
    // and tick costs a few steps.
    double now = 1000.0, step = 0.0;
    guitest::TraceFixture trace;
    WorldCanvas c (trace.world(), juce::AudioProcessor::wrapperType_Standalone, [&] { return now += step; });
    c.setSize (600, 400);
    c.addToDesktop (0);
    c.setVisible (true);
    trace.append (quietRows (50, 0.0f));
    const auto frames = [&c] (int n) {
        for (int i = 0; i < n; ++i)
        {
            guitest::paintIntoImage (c);
            c.timerCallback();
        }
    };
    frames (10);
    EXPECT_EQ (c.getTimerInterval(), 16);
    step = 15.0; // far more than half of any period
    frames (60);
    EXPECT_EQ (c.fps, 20);
    EXPECT_EQ (c.getTimerInterval(), 50);
    step = 0.01;
    frames (60);
    EXPECT_EQ (c.fps, 60);
    EXPECT_EQ (c.getTimerInterval(), 16);
    c.removeFromDesktop();
}

TEST (CanvasRelease, DestructionAndHidingLetGoOfTheWorld)
{
    for (const bool byHiding : { false, true })
    {
        SCOPED_TRACE (byHiding ? "hidden" : "destroyed");
        CanvasRig rig;
        rig.show();
        auto& w = rig.trace.world();
        rig.canvas->timerCallback();
        for (int k = 0; k < halc::World::numStems; ++k)
        {
            w.grips[k].held.store (true);
            w.grips[k].loop.store (true);
            w.stemGainUi[k].store (2.5f);
        }
        WorldCanvas::PlayTouch water, wind, rain;
        water.agent = 3;
        wind.agent = 0;
        rain.agent = 1;
        rig.canvas->playTouches[0] = water;
        rig.canvas->playTouches[1] = rain;
        rig.canvas->playTouches[2] = wind;
        rig.canvas->coasts.push_back ({ water, 0.3f });

        if (byHiding)
        {
            rig.canvas->setVisible (false);
            rig.canvas->timerCallback();
            rig.canvas->timerCallback(); // a second hidden tick sends nothing more
            EXPECT_TRUE (rig.canvas->playTouches.empty());
            EXPECT_TRUE (rig.canvas->coasts.empty());
        }
        else
        {
            rig.canvas->removeFromDesktop();
            rig.canvas.reset();
        }

        for (int k = 0; k < halc::World::numStems; ++k)
        {
            EXPECT_FALSE (w.grips[k].held.load());
            EXPECT_FALSE (w.grips[k].loop.load());
            EXPECT_EQ (w.stemGainUi[k].load(), 1.0f);
        }
        const std::pair<int, int> expected[] = { { 3, 7 }, { 0, 1 }, { 3, 7 } };
        for (const auto& [kind, code] : expected)
        {
            halc::ExciteSlot got;
            ASSERT_TRUE (w.popExcite (got));
            EXPECT_EQ ((int) got.kind, kind);
            EXPECT_EQ ((int) got.code, code);
        }
        halc::ExciteSlot extra;
        EXPECT_FALSE (w.popExcite (extra));
    }
}

TEST (CanvasWarp, MapsTimeToXAroundAHeldMoment)
{
    WorldCanvas::WarpMap m;
    m.newestTime = 100000.0;
    m.newestX = 580.0f;
    m.pxPerSample = 0.01f;
    m.heardTime = 90000.0;
    m.heardX = 480.0f;

    const auto plain = [&m] (double t) { return (float) (m.newestX - (m.newestTime - t) * m.pxPerSample); };
    struct Case
    {
        const char* what;
        bool warped;
        float amount;
        double heldTime;
        float heldX;
        double t;
        float x;
    };
    const Case cases[] = {
        { "unwarped", false, 1.0f, 50000.0, 300.0f, 60000.0, plain (60000.0) },
        { "tiny amount", true, 0.001f, 50000.0, 300.0f, 60000.0, plain (60000.0) },
        // held before heard: the held sample sits under the finger ...
        { "held", true, 1.0f, 50000.0, 300.0f, 50000.0, 300.0f },
        { "before held", true, 1.0f, 50000.0, 300.0f, 40000.0, 200.0f },
        { "between", true, 1.0f, 50000.0, 300.0f, 70000.0, 390.0f },
        { "heard stays", true, 1.0f, 50000.0, 300.0f, 90000.0, 480.0f },
        { "future", true, 1.0f, 50000.0, 300.0f, 95000.0, 530.0f },
        { "half", true, 0.5f, 50000.0, 300.0f, 50000.0, 0.5f * (plain (50000.0) + 300.0f) },
        // held after heard (in the future), folded to the left of NOW
        { "held ahead", true, 1.0f, 95000.0, 400.0f, 95000.0, 400.0f },
        { "ahead between", true, 1.0f, 95000.0, 400.0f, 92500.0, 440.0f },
        { "past ahead", true, 1.0f, 95000.0, 400.0f, 97000.0, 420.0f },
        // held equals heard: a zero-wide span divides by 1
        { "equal", true, 1.0f, 90000.0, 200.0f, 90000.0, 200.0f },
        { "equal after", true, 1.0f, 90000.0, 200.0f, 91000.0, 490.0f }, // past NOW, from NOW
    };
    for (const auto& c : cases)
    {
        m.warped = c.warped;
        m.amount = c.amount;
        m.heldTime = c.heldTime;
        m.heldX = c.heldX;
        EXPECT_NEAR (m.xOf (c.t), c.x, 1e-3f) << c.what;
    }
}

TEST (CanvasWarp, MapsFromTheGripsAndFingersAndFindsTheFirstVisibleRow)
{
    CanvasRig rig;
    auto& w = rig.trace.world();
    rig.trace.append (quietRows (1462, 0.0f));
    rig.canvas->takeSnapshot();
    w.playPosition.store (0.0);
    const float W = 600.0f;

    auto m = rig.canvas->makeWarpMap (1, W);
    EXPECT_FALSE (m.warped);
    EXPECT_FLOAT_EQ (m.heardX, W); // no lead: NOW at the right edge
    EXPECT_FLOAT_EQ (m.xOf (m.newestTime), W);

    w.playPosition.store (48000.0 * 2.9); // a tenth of the field ahead
    m = rig.canvas->makeWarpMap (1, W);
    EXPECT_NEAR (m.heardX, 540.0f, 1e-3f);

    // The rows of the last 29 seconds are the ones on screen.
    const int first = rig.canvas->firstVisibleRow (m, 0.0f);
    EXPECT_GE (m.xOf (rig.canvas->rowEndSample (first)), 0.0f);
    EXPECT_LT (m.xOf (rig.canvas->rowEndSample (first - 1)), 0.0f);

    // A held grip pins its moment under the finger, within the canvas.
    auto& slot = w.grips[1];
    slot.shownState.store (1);
    slot.shownMix.store (1.0f);
    slot.shownReadPos.store ((double) w.renderedSamples.load() - 48000.0 * 20.0);
    WorldCanvas::Finger f;
    f.weights[1] = 1.0f;
    const std::pair<float, float> pins[] = { { 123.0f, 123.0f }, { -50.0f, 0.0f }, { 700.0f, W - 2.0f } };
    for (const auto& [fingerX, heldX] : pins)
    {
        f.pos = { fingerX, 100.0f };
        rig.canvas->fingers[0] = f;
        m = rig.canvas->makeWarpMap (1, W);
        EXPECT_TRUE (m.warped);
        EXPECT_FLOAT_EQ (m.heldX, heldX);
        EXPECT_FALSE (rig.canvas->makeWarpMap (2, W).warped);
    }

    // A finger far right folds the rows between held and heard: the first
    // visible row is still found, and every row after it on screen.
    f.pos = { 590.0f, 100.0f };
    rig.canvas->fingers[0] = f;
    m = rig.canvas->makeWarpMap (1, W);
    const int firstWarped = rig.canvas->firstVisibleRow (m, 0.0f);
    for (int i = 0; i < firstWarped; ++i)
        ASSERT_LT (m.xOf (rig.canvas->rowEndSample (i)), 0.0f) << i;
}

TEST (CanvasPaint, DaySkySunMoonAndStars)
{
    const ScopedEnv freeze ("OL_UITEST_FREEZE", "1");
    const auto& theme = halc::Col::currentRef();
    const auto paintAt = [] (float dayFrac) {
        CanvasRig rig;
        rig.trace.append (quietRows (200, dayFrac));
        rig.trace.world().playPosition.store (0.0);
        rig.canvas->timerCallback();
        return guitest::paintIntoImage (*rig.canvas);
    };
    const auto noon = paintAt (0.0f);
    const auto midnight = paintAt (0.5f);

    // The top of the sky, under the vignette's gentle edge.
    const float W = 600.0f, H = 400.0f;
    const float R = std::hypot (0.5f * W, 0.55f * H);
    const auto vignetted = [&] (juce::Colour sky, float x, float y) {
        const float t = std::hypot (x - 0.5f * W, y - 0.45f * H) / R;
        return sky.overlaidWith (juce::Colours::black.withAlpha (t * (float) 0x66 / 255.0f));
    };
    EXPECT_TRUE (guitest::pixelIs (noon, 60, 1, vignetted (theme.skyDay, 60.5f, 1.5f), 3));
    EXPECT_TRUE (guitest::pixelIs (midnight, 60, 1, vignetted (theme.skyNight, 60.5f, 1.5f), 3));

    // The sun by day and the moon by night at the top centre.
    const auto sunPixel = noon.getPixelAt (300, 24), moonPixel = midnight.getPixelAt (300, 24);
    EXPECT_GT (sunPixel.getBrightness(), noon.getPixelAt (150, 24).getBrightness() + 0.05f);
    EXPECT_GT (moonPixel.getBrightness(), midnight.getPixelAt (150, 24).getBrightness() + 0.05f);
    EXPECT_GT (sunPixel.getRed(), sunPixel.getBlue());   // warm
    EXPECT_GT (moonPixel.getBlue(), moonPixel.getRed()); // cool

    // Stars only at night: small bright specks in the upper sky, away from the moon.
    const auto specks = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 2; y < 200; ++y)
            for (int x = 2; x < 250; ++x)
                if (guitest::colourDistance (image.getPixelAt (x, y), image.getPixelAt (x, y - 2)) > 40)
                    ++n;
        return n;
    };
    EXPECT_EQ (specks (noon), 0);
    EXPECT_GT (specks (midnight), 5);
}

TEST (CanvasPaint, BoltNearAThunderRowAndTheNewWorldButton)
{
    const ScopedEnv freeze ("OL_UITEST_FREEZE", "1");
    const auto paintWith = [] (float flash) {
        auto rig = std::make_unique<CanvasRig>();
        auto rows = quietRows (1462, 0.5f);
        rows[1462 - 300].flash = flash; // 300 rows (6.4 s) before the newest
        rows[1462 - 300].strikeDistance = 0.1f;
        rig->trace.append (rows);
        rig->trace.world().playPosition.store (0.0);
        rig->canvas->timerCallback();
        auto image = guitest::paintIntoImage (*rig->canvas);
        EXPECT_EQ (rig->canvas->newWorldRect, juce::Rectangle<int> (600 - 106, 8, 94, 22));
        return image;
    };
    const auto calm = paintWith (0.0f);
    const auto storm = paintWith (0.95f);

    // The bolt's x: its row's end on the 29-second axis.
    const float xr = 600.0f - 300.0f * 1024.0f * 600.0f / 29.0f / 48000.0f;
    int lit = 0, far = 0;
    for (int y = 40; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const bool changed = guitest::colourDistance (calm.getPixelAt (x, y), storm.getPixelAt (x, y)) > 30;
            if (! changed)
                continue;
            if (std::abs ((float) x - xr) < 80.0f)
                ++lit;
            else
                ++far;
        }
    EXPECT_GT (lit, 40);  // a bolt of some length near its row
    EXPECT_EQ (far, 0);   // and nothing far from it

    // The NEW WORLD button stands out from the sky beside it.
    // (Its fill lifts the pixel by about 45; the grain alone by a few.)
    EXPECT_GT (guitest::colourDistance (calm.getPixelAt (600 - 100, 12), calm.getPixelAt (600 - 110, 12)), 20);
}

TEST (CanvasPaint, StatisticsLineEverySixtyFullFrames)
{
    const ScopedTempHome home;
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("stats.txt");
    const ScopedEnv stats ("OL_HALCYRA_PAINTSTATS", file.getFullPathName().toRawUTF8());
    const ScopedEnv freeze ("OL_UITEST_FREEZE", "1");

    CanvasRig rig;
    ASSERT_TRUE (rig.canvas->paintStatsOn);
    rig.trace.append (quietRows (1, 0.0f)); // one row: only the HUD, not counted
    rig.canvas->timerCallback();
    for (int i = 0; i < 70; ++i)
        guitest::paintIntoImage (*rig.canvas);
    EXPECT_FALSE (file.exists());

    rig.trace.append (quietRows (10, 0.0f));
    rig.canvas->timerCallback();
    for (int i = 0; i < 60; ++i)
        guitest::paintIntoImage (*rig.canvas);
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("frames 60 fps 0.0 blits 0 paint ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" fingers 0 play 0 rows 11 | setup ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" loop/fut/seam ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (" edge/hud ")) << lines[0];
    EXPECT_EQ (rig.canvas->statFrames, 0);
}

TEST (CanvasGl, AttachesOnceShownNeverWhilePausedAndDetachesAtTheEnd)
{
    HALCYRA_SKIP_WHERE_GL_LEAKS();
    const ScopedEnv gl ("OL_HALCYRA_NOGL", "");
    const ScopedEnv forced ("OL_HALCYRA_FORCE_GL", "1"); // the test display renders in software
    CanvasRig rig;
    auto& c = *rig.canvas;
    ASSERT_TRUE (c.useGl);
    EXPECT_FALSE (c.isOpaque());

    // Paused before it shows: the attach job finds the pause and does nothing.
    c.glPaused = true;
    rig.show();
    c.parentHierarchyChanged();
    EXPECT_FALSE (c.glAttachPending);
    guitest::pumpMessages (50);
    EXPECT_FALSE (c.glAttached);

    c.glPaused = false;
    c.parentHierarchyChanged();
    EXPECT_TRUE (c.glAttachPending);
    c.parentHierarchyChanged(); // a second change while one job is queued posts nothing more
    ASSERT_TRUE (guitest::pumpUntil ([&c] { return c.glAttached; }, 2000));
    EXPECT_FALSE (c.glAttachPending);
    EXPECT_TRUE (c.glContext.isAttached());

    // Once its programs are built the atmosphere draws the sky, and the
    // canvas stops painting its own.
    rig.trace.append (quietRows (50, 0.0f));
    c.timerCallback();
    EXPECT_TRUE (guitest::pumpUntil ([&c] { return c.glDrawsSky(); }, 5000));
    rig.canvas->removeFromDesktop();
    rig.canvas.reset(); // detaches on the way out
}
