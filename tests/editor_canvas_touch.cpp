// Touch on the field: what a press, drag and release send through the
// excite queue and write into the grip slots, for one finger and several.
#include "GuiTestSupport.h"
#include "field/WorldCanvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr float W = 600.0f, H = 1000.0f;

// A tall canvas over rows all alike, the lanes placed by `shape`.
struct TouchRig
{
    explicit TouchRig (float verb, const std::function<void (halc::TraceRow&)>& shape = {})
        : canvas (std::make_unique<WorldCanvas> (trace.world(), juce::AudioProcessor::wrapperType_Standalone,
                                                 [this] { return now; }))
    {
        canvas->setSize ((int) W, (int) H);
        canvas->touchVerb = [verb] { return verb; };
        halc::TraceRow row;
        for (auto& p : row.insectPos)
            p = 1.0f; // insects up at 0.08 H, out of the way
        row.waterMode = 0.0f; // water at 0.95 H
        if (shape)
            shape (row);
        trace.append (std::vector<halc::TraceRow> (1462, row));
        trace.world().playPosition.store (0.0);
        canvas->takeSnapshot();
    }

    // Every command in the queue, oldest first.
    std::vector<halc::ExciteSlot> drain()
    {
        std::vector<halc::ExciteSlot> out;
        halc::ExciteSlot c;
        while (trace.world().popExcite (c))
            out.push_back (c);
        return out;
    }

    double now = 100000.0;
    guitest::TraceFixture trace;
    std::unique_ptr<WorldCanvas> canvas;
};

::testing::AssertionResult isCommand (const halc::ExciteSlot& c, int kind, int code, float value, float amount)
{
    if ((int) c.kind == kind && (int) c.code == code && std::abs (c.value - value) < 1e-3f && std::abs (c.amount - amount) < 1e-3f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "command " << (int) c.kind << "/" << (int) c.code << " value " << c.value << " amount "
                                         << c.amount << ", expected " << kind << "/" << code << " value " << value
                                         << " amount " << amount;
}
} // namespace

TEST (CanvasTouch, APokeSendsItsLaneItsCommand)
{
    struct Case
    {
        const char* what;
        std::function<void (halc::TraceRow&)> shape;
        juce::Point<float> at;
        int kind, code;
        float value, amount;
    };
    const Case cases[] = {
        { "wind", {}, { 300, 620 }, 0, 0, 0.35f + 0.65f * 0.38f, 0.0f },
        { "rain", [] (halc::TraceRow& r) { r.rainfall = 0.3f; }, { 300, 490 }, 1, 2, 0.5f, 0.8f },
        { "insects", [] (halc::TraceRow& r) { r.insectPos[3] = 0.5f; }, { 300, 510 }, 2, 4, 0.5f, 0.0f },
        { "water", {}, { 300, 950 }, 3, 6, 0.0f, 0.8f },
        { "water, top step", [] (halc::TraceRow& r) { r.waterMode = 1.0f; }, { 300, 720 }, 3, 6, 5.0f, 0.8f },
        { "sky, left half", [] (halc::TraceRow& r) { for (auto& p : r.insectPos) p = 0.5f; }, { 100, 120 }, 4, 8, 1.0f, 0.0f },
        { "sky, the middle", [] (halc::TraceRow& r) { for (auto& p : r.insectPos) p = 0.5f; }, { 300, 120 }, 4, 8, -1.0f, 0.0f },
        { "a train in reach", [] (halc::TraceRow& r) { r.trainLevel = 0.5f; r.trainProgress = 1.0f; }, { 450, 140 }, 4, 8, -1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TouchRig rig (1.0f, c.shape);
        rig.canvas->press (0, c.at, rig.now);
        const auto sent = rig.drain();
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_TRUE (isCommand (sent[0], c.kind, c.code, c.value, c.amount));
        ASSERT_EQ (rig.canvas->playTouches.count (0), 1u);
        EXPECT_EQ (rig.canvas->playTouches[0].agent, c.kind);
        EXPECT_TRUE (rig.canvas->fingers.empty()); // Grip-Poke 1 never grips
    }

    // Empty ground below the sky pokes nothing; and thin rain has no weight.
    TouchRig empty (1.0f, [] (halc::TraceRow& r) { for (auto& p : r.insectPos) p = 0.5f; });
    empty.canvas->press (0, { 300, 300 }, empty.now);
    EXPECT_TRUE (empty.drain().empty());
    EXPECT_TRUE (empty.canvas->playTouches.empty());

    TouchRig thin (0.0f, [] (halc::TraceRow& r) { r.rainfall = 0.03f; r.rainPitch = 1.0f; });
    float weights[5];
    int best = 0;
    thin.canvas->gripWeightsAt (300.0f, 0.10f * H - 10.0f, weights, best); // 10 px above its lane
    EXPECT_EQ (weights[1], 0.0f);
    EXPECT_EQ (best, -1);

    // Fewer than two rows: presses are ignored.
    TouchRig none (1.0f);
    none.canvas->rowCount = 1;
    none.canvas->press (0, { 300, 620 }, none.now);
    EXPECT_TRUE (none.drain().empty());
}

TEST (CanvasTouch, TapRhythmDoubleTapAndTheRainLimit)
{
    TouchRig rig (1.0f, [] (halc::TraceRow& r) { r.rainfall = 0.3f; });
    auto& c = *rig.canvas;
    const double t0 = rig.now;
    c.press (0, { 300, 490 }, t0);
    EXPECT_FLOAT_EQ (c.playTouches[0].strength, 0.5f); // no earlier tap
    c.release (0, t0 + 50);
    c.press (0, { 320, 490 }, t0 + 300); // a double tap: a burst, no touch
    EXPECT_TRUE (c.playTouches.empty());
    c.release (0, t0 + 320);
    c.press (0, { 320, 490 }, t0 + 400); // a poke again, paced from the first tap
    ASSERT_EQ (c.playTouches.count (0), 1u);
    EXPECT_NEAR (c.playTouches[0].strength, 0.35f + 0.65f * 500.0f / 760.0f, 1e-5f);

    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ ((int) sent[0].code, 2);
    EXPECT_TRUE (isCommand (sent[1], 1, 3, (1.0f - 0.49f) * 1.2f, 0.0f));
    EXPECT_EQ ((int) sent[2].code, 2);

    // Dragging rain sends at most once per 70 ms.
    c.drag (0, { 322, 491 }, t0 + 430);
    EXPECT_TRUE (rig.drain().empty());
    c.drag (0, { 324, 492 }, t0 + 471);
    EXPECT_EQ (rig.drain().size(), 1u);

    // Taps on one agent 100 ms apart give full strength, 2 s apart the floor.
    TouchRig wind (1.0f);
    wind.canvas->press (0, { 300, 620 }, 5000.0);
    wind.canvas->release (0, 5010.0);
    wind.canvas->press (0, { 300, 620 }, 5100.0);
    EXPECT_FLOAT_EQ (wind.canvas->playTouches[0].strength, 1.0f);
    wind.canvas->release (0, 5110.0);
    wind.canvas->press (0, { 300, 620 }, 7100.0);
    EXPECT_FLOAT_EQ (wind.canvas->playTouches[0].strength, 0.35f);
}

TEST (CanvasTouch, WaterStepsOnceEachAndEndsWithItsRelease)
{
    TouchRig rig (1.0f);
    auto& c = *rig.canvas;
    c.press (0, { 300, 950 }, rig.now);
    for (int k = 1; k <= 46; ++k)
        c.drag (0, { 300, 950.0f - 5.0f * (float) k }, rig.now + 10.0 * k);
    c.release (0, rig.now + 2000.0); // long after the last move: no coast
    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 7u);
    for (int step = 0; step <= 5; ++step)
        EXPECT_TRUE (isCommand (sent[(size_t) step], 3, 6, (float) step, 0.8f)) << step;
    EXPECT_TRUE (isCommand (sent[6], 3, 7, 0.0f, 0.0f));
}

TEST (CanvasTouch, FlicksCoastWithWeightAndEnd)
{
    for (const float mass : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mass);
        TouchRig rig (1.0f);
        auto& c = *rig.canvas;
        c.touchMass = [mass] { return mass; };
        c.press (0, { 300, 620 }, rig.now);
        c.drag (0, { 280, 600 }, rig.now += 10.0);
        c.drag (0, { 250, 580 }, rig.now += 10.0); // about 2.5 heights a second
        rig.drain();
        c.release (0, rig.now += 10.0);
        if (mass == 0.0f)
        {
            EXPECT_TRUE (c.coasts.empty());
            const auto sent = rig.drain();
            ASSERT_EQ (sent.size(), 1u);
            EXPECT_TRUE (isCommand (sent[0], 0, 1, 0.0f, 0.0f));
            continue;
        }
        ASSERT_EQ (c.coasts.size(), 1u);
        EXPECT_NEAR (c.coasts[0].tau, 1.65f, 1e-5f);
        // The coast keeps gusting, then ends with the wind's release.
        int gusts = 0;
        for (int tick = 0; tick < 600 && ! c.coasts.empty(); ++tick)
        {
            rig.now += 16.0;
            c.stepCoastsAndEnergy (0.016f, rig.now);
            for (const auto& s : rig.drain())
            {
                if ((int) s.code == 0)
                    ++gusts;
                else
                    EXPECT_TRUE (isCommand (s, 0, 1, 0.0f, 0.0f));
            }
        }
        EXPECT_TRUE (c.coasts.empty());
        EXPECT_GT (gusts, 3);
    }
}

TEST (CanvasTouch, AGripHoldsScrubsPressesLeansAndFlings)
{
    TouchRig rig (0.0f);
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();
    const double R = (double) w.renderedSamples.load(), sr = 48000.0;
    w.touchLean.store (0.7f);

    c.press (3, { 300, 620 }, rig.now);
    ASSERT_EQ (c.fingers.count (3), 1u);
    EXPECT_TRUE (rig.drain().empty()); // Grip-Poke 0 never pokes
    auto& slot = w.grips[0];
    EXPECT_TRUE (slot.held.load());
    EXPECT_NEAR (slot.weight.load(), 1.0f, 1e-6f);
    EXPECT_DOUBLE_EQ (slot.grabPos.load(), R - 29.0 * sr * 0.5);
    EXPECT_EQ (slot.tone.load(), 0.0f);
    EXPECT_EQ (w.touchLean.load(), 0.0f);
    EXPECT_FALSE (w.grips[3].held.load());

    // Sideways scrubs the held moment, down presses, up leans the wind.
    c.drag (3, { 360, 710 }, rig.now + 20.0);
    EXPECT_NEAR (slot.grabPos.load(), R - 29.0 * sr * 0.5 + sr * 60.0 / (W / 29.0), 1e-6);
    EXPECT_FLOAT_EQ (slot.tone.load(), 0.5f);
    EXPECT_FLOAT_EQ (w.touchLean.load(), -0.5f);

    // Released at once: a fling at the scrub's rate, a ghost, nothing held.
    const double fling = c.fingers[3].scrubRate;
    EXPECT_GT (fling, 0.4);
    c.release (3, rig.now + 40.0);
    EXPECT_FALSE (slot.held.load());
    EXPECT_DOUBLE_EQ (slot.flingVel.load(), fling);
    EXPECT_EQ (c.ghosts.size(), 1u);
    EXPECT_FALSE (c.particles.empty()); // sparks
    EXPECT_FLOAT_EQ (w.touchLean.load(), -0.5f); // the lean is not reset

    // Released 200 ms after the last drag: no fling.
    c.press (3, { 300, 620 }, rig.now + 1000.0);
    c.drag (3, { 340, 620 }, rig.now + 1020.0);
    c.release (3, rig.now + 1220.0);
    EXPECT_EQ (slot.flingVel.load(), 0.0);

    // Half grip, half poke: the command and the halved hold.
    TouchRig both (0.5f);
    both.canvas->press (0, { 300, 620 }, both.now);
    EXPECT_EQ (both.drain().size(), 1u);
    EXPECT_NEAR (both.trace.world().grips[0].weight.load(), 0.5f, 1e-6f);
}

TEST (CanvasTouch, ASecondFingerLoopsTwoFreeFingersHoldTheWorldOneScrubsTheDay)
{
    TouchRig rig (0.0f);
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();

    // A second finger in reach of the held wind arms its loop range.
    c.press (0, { 300, 620 }, rig.now);
    c.press (1, { 200, 640 }, rig.now + 10.0);
    ASSERT_EQ (c.fingers.count (1), 1u);
    EXPECT_EQ (c.fingers[1].rangeAgent, 0);
    EXPECT_EQ (c.fingers[1].rangePartner, 0);
    EXPECT_TRUE (w.grips[0].loop.load());
    EXPECT_DOUBLE_EQ (w.grips[0].loopStart.load(), c.fingers[1].heldSample);
    EXPECT_DOUBLE_EQ (w.grips[0].loopEnd.load(), c.fingers[0].heldSample);
    c.drag (1, { 100, 640 }, rig.now + 30.0);
    EXPECT_DOUBLE_EQ (w.grips[0].loopStart.load(), c.fingers[1].heldSample);
    c.release (1, rig.now + 40.0);
    EXPECT_FALSE (w.grips[0].loop.load());
    EXPECT_TRUE (w.grips[0].held.load());
    c.release (0, rig.now + 50.0);
    EXPECT_FALSE (w.grips[0].held.load());

    // Two fingers on empty ground: every agent held; the world stays held
    // until the last of them lifts.
    c.press (0, { 300, 300 }, rig.now + 100.0);
    for (const auto& slot : w.grips)
        EXPECT_FALSE (slot.held.load());
    c.press (1, { 400, 300 }, rig.now + 110.0);
    for (const auto& slot : w.grips)
        EXPECT_TRUE (slot.held.load());
    EXPECT_DOUBLE_EQ (c.fingers[0].heldOffset, c.fingers[0].heldSample - c.fingers[1].heldSample);
    c.release (1, rig.now + 120.0);
    for (const auto& slot : w.grips)
        EXPECT_TRUE (slot.held.load());
    c.release (0, rig.now + 400.0);
    for (const auto& slot : w.grips)
        EXPECT_FALSE (slot.held.load());

    // A lone finger on empty ground scrubs the day: half the width left is
    // a quarter day on; the offset stays within 0..1.
    w.dayOffset.store (0.9f);
    c.press (2, { 500, 300 }, rig.now + 500.0);
    c.drag (2, { 200, 300 }, rig.now + 520.0);
    EXPECT_NEAR (w.dayOffset.load(), 0.15f, 1e-5f);
    c.release (2, rig.now + 540.0);
}

TEST (CanvasTouch, FocusLiftsTheHeldStemAndLowersTheOthers)
{
    TouchRig rig (0.0f);
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();
    c.press (0, { 300, 620 }, rig.now);
    ASSERT_NEAR (c.fingers[0].weights[0], 1.0f, 1e-6f);

    c.stepFocus (0.016f, rig.now); // focus unbound: every gain 1
    for (const auto& gain : w.stemGainUi)
        EXPECT_EQ (gain.load(), 1.0f);

    c.touchFocus = [] { return 1.0f; };
    c.stepFocus (0.016f, rig.now);
    const float held = w.stemGainUi[0].load();
    EXPECT_NEAR (held, std::pow (10.0f, 4.5f * c.fingers[0].weights[0] / 20.0f), 1e-3f);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR (w.stemGainUi[i].load(), std::pow (10.0f, -2.5f * c.fingers[0].weights[0] / 20.0f), 1e-3f);
    EXPECT_GT (c.agentGlow[0], 0.0f);
    for (const auto& gain : w.stemGainUi)
    {
        EXPECT_GE (gain.load(), 0.1f);
        EXPECT_LE (gain.load(), 4.0f);
    }
}

TEST (CanvasTouch, EveryEndLetsGoOfWhatATouchHeld)
{
    enum class End { release, hide, destroy, pressAgain };
    for (const auto end : { End::release, End::hide, End::destroy, End::pressAgain })
    {
        SCOPED_TRACE ((int) end);
        TouchRig rig (0.5f);
        auto& w = rig.trace.world();
        rig.canvas->addToDesktop (0);
        rig.canvas->setVisible (true);
        rig.canvas->press (0, { 300, 950 }, rig.now); // water: a poke and a grip
        ASSERT_TRUE (w.grips[3].held.load());
        rig.drain();

        switch (end)
        {
            case End::release: rig.canvas->release (0, rig.now + 500.0); break;
            case End::hide:
                rig.canvas->setVisible (false);
                rig.canvas->timerCallback();
                break;
            case End::destroy:
                rig.canvas->removeFromDesktop();
                rig.canvas.reset();
                break;
            case End::pressAgain: rig.canvas->press (0, { 300, 300 }, rig.now + 500.0); break;
        }
        for (const auto& slot : w.grips)
            EXPECT_FALSE (slot.held.load());
        const auto sent = rig.drain();
        ASSERT_FALSE (sent.empty());
        EXPECT_TRUE (isCommand (sent[0], 3, 7, 0.0f, 0.0f));
        if (rig.canvas != nullptr && rig.canvas->isOnDesktop())
            rig.canvas->removeFromDesktop();
    }
}

TEST (CanvasTouch, TouchEnergyResendsAHeldTouchAsItsStrengthSettles)
{
    for (const float energy : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (energy);
        TouchRig rig (1.0f);
        auto& c = *rig.canvas;
        c.touchEnergy = [energy] { return energy; };
        c.press (0, { 300, 620 }, rig.now);
        c.drag (0, { 300, 560 }, rig.now += 10.0); // six heights a second: full strength
        rig.drain();

        std::vector<float> values;
        std::vector<double> times;
        for (int tick = 0; tick < 120; ++tick)
        {
            rig.now += 16.0;
            c.stepCoastsAndEnergy (0.016f, rig.now);
            for (const auto& sent : rig.drain())
            {
                EXPECT_EQ ((int) sent.kind, 0);
                EXPECT_EQ ((int) sent.code, 0);
                values.push_back (sent.value);
                times.push_back (rig.now);
            }
        }
        if (energy == 0.0f)
        {
            EXPECT_TRUE (values.empty()); // without energy a held touch is sent once
            continue;
        }
        // The wind's gust follows the touch down as it settles, never
        // more often than every 70 ms, and rests at the strength floor.
        ASSERT_GE (values.size(), 3u);
        for (size_t k = 1; k < values.size(); ++k)
        {
            EXPECT_LT (values[k], values[k - 1]);
            EXPECT_GT (times[k] - times[k - 1], 70.0);
        }
        const float b = 0.35f + 0.65f * (1.0f - 560.0f / H);
        EXPECT_NEAR (values.back(), b * (0.45f + 0.55f * 0.18f), b * 0.55f * 0.03f + 1e-4f);
    }
}

TEST (CanvasTouch, AFullQueueDropsTheNewestPokeAndTheTouchStillShows)
{
    TouchRig rig (1.0f);
    auto& w = rig.trace.world();
    halc::ExciteSlot filler;
    filler.kind = halc::Agent::horizon;
    filler.code = halc::ExciteCommand::car;
    int queued = 0;
    while (w.pushExcite (filler))
        ++queued;
    ASSERT_EQ (queued, halc::World::exciteSlots - 1);

    rig.canvas->press (0, { 300, 620 }, rig.now);
    EXPECT_EQ (rig.canvas->playTouches.count (0), 1u);
    EXPECT_FALSE (rig.canvas->ripples.empty());
    const auto sent = rig.drain();
    ASSERT_EQ ((int) sent.size(), queued); // what was queued first is kept, in order
    for (const auto& c : sent)
        EXPECT_TRUE (isCommand (c, 4, 8, 0.0f, 0.0f));

    // Room again: the release goes through.
    rig.canvas->release (0, rig.now + 500.0);
    const auto after = rig.drain();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_TRUE (isCommand (after[0], 0, 1, 0.0f, 0.0f));
}

TEST (CanvasTouch, PointerEventsThroughTheWindowReachTheTouchModel)
{
    TouchRig rig (1.0f);
    auto& c = *rig.canvas;
    c.newWorldRect = { 494, 8, 94, 22 };
    int newWorlds = 0;
    c.onNewWorld = [&newWorlds] { ++newWorlds; };
    c.addToDesktop (0);
    c.setVisible (true);
    guitest::pumpMessages (100);
    ASSERT_NE (c.getPeer(), nullptr);
    guitest::PeerPointer pointer (*c.getPeer());
    const int source = juce::Desktop::getInstance().getMainMouseSource().getIndex();

    pointer.press ({ 300, 620 });
    ASSERT_EQ (c.playTouches.count (source), 1u);
    EXPECT_EQ (c.playTouches[source].agent, 0);
    pointer.drag ({ 300, 600 });
    EXPECT_FLOAT_EQ (c.playTouches[source].pos.y, 600.0f);
    pointer.release();
    EXPECT_TRUE (c.playTouches.empty());

    pointer.press ({ 500, 20 }); // checked before the canvas's timer can fade the flash
    EXPECT_EQ (newWorlds, 1);
    EXPECT_FLOAT_EQ (c.newWorldFlash, 1.0f);
    EXPECT_TRUE (c.playTouches.empty());
    pointer.release();
    c.removeFromDesktop();
}

TEST (CanvasTouch, ATouchWhoseReleaseNeverArrivesEndsAtTheNextTick)
{
    TouchRig rig (0.5f); // a poke and a grip
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();
    juce::StringArray trace;
    c.touchTraceLog = [&trace] (const juce::String& line) { trace.add (line); };
    ASSERT_NE (guitest::showInWindow (c), nullptr);
    guitest::PeerPointer pointer (*c.getPeer());
    const int source = juce::Desktop::getInstance().getMainMouseSource().getIndex();

    // Pressed through the window; the release is lost (no button is down on
    // the display, and the window never hears of it).
    pointer.press ({ 300, 620 });
    ASSERT_EQ (c.fingers.count (source), 1u);
    ASSERT_EQ (c.playTouches.count (source), 1u);
    ASSERT_TRUE (w.grips[0].held.load());
    // A finger no device reports on is left to its own release.
    c.press (9, { 300, 950 }, rig.now);
    ASSERT_TRUE (w.grips[3].held.load());
    rig.drain();
    trace.clear();

    c.timerCallback();
    EXPECT_EQ (c.fingers.count (source), 0u);
    EXPECT_EQ (c.playTouches.count (source), 0u);
    EXPECT_FALSE (w.grips[0].held.load());
    EXPECT_EQ (c.ghosts.size(), 1u);
    const auto sent = rig.drain();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (isCommand (sent[0], 0, 1, 0.0f, 0.0f)); // the wind's release
    ASSERT_GE (trace.size(), 2);
    EXPECT_EQ (trace[0], "canvas lost src=" + juce::String (source) + " (button up)");
    EXPECT_TRUE (trace[1].startsWith ("canvas up   src=" + juce::String (source) + " finger=yes play=yes"));
    EXPECT_TRUE (w.grips[3].held.load());
    EXPECT_EQ (c.fingers.count (9), 1u);

    // The release arriving late ends nothing more.
    pointer.release();
    EXPECT_TRUE (rig.drain().empty());
    EXPECT_TRUE (w.grips[3].held.load());
    c.removeFromDesktop();
}

TEST (CanvasTouch, AFocusLossMidGripLetsGoAndDisarmsTheLoop)
{
    TouchRig rig (0.0f); // grips only
    auto& c = *rig.canvas;
    auto& w = rig.trace.world();
    juce::StringArray trace;
    c.touchTraceLog = [&trace] (const juce::String& line) { trace.add (line); };
    ASSERT_NE (guitest::showInWindow (c), nullptr);
    c.getPeer()->grabFocus();
    ASSERT_TRUE (guitest::pumpUntil ([&c] { return c.getPeer()->isFocused(); }, 2000));

    // Two fingers no device reports on: one holds the wind, the other
    // stretches a loop on it.
    c.press (11, { 300, 620 }, rig.now);
    c.press (12, { 330, 625 }, rig.now);
    ASSERT_TRUE (w.grips[0].held.load());
    ASSERT_TRUE (w.grips[0].loop.load());
    ASSERT_EQ (c.fingers[12].rangeAgent, 0);
    c.timerCallback();
    ASSERT_EQ (c.fingers.size(), 2u); // focused: both stay

    // Another window takes the keyboard focus.
    juce::Component other;
    other.setSize (40, 40);
    ASSERT_NE (guitest::showInWindow (other), nullptr);
    other.getPeer()->grabFocus();
    ASSERT_TRUE (guitest::pumpUntil ([&c] { return ! c.getPeer()->isFocused(); }, 2000));
    trace.clear();
    c.timerCallback();

    EXPECT_TRUE (c.fingers.empty());
    EXPECT_FALSE (w.grips[0].held.load());
    EXPECT_FALSE (w.grips[0].loop.load());
    EXPECT_EQ (c.ghosts.size(), 2u);
    EXPECT_TRUE (trace.contains ("canvas lost src=11 (focus lost)"));
    EXPECT_TRUE (trace.contains ("canvas lost src=12 (focus lost)"));
    other.removeFromDesktop();
    c.removeFromDesktop();
}
