// The TOUCH box's ghost finger: its script, what the touch parameters do to
// it, and the frozen rail's pinned phase.
#include "field/ControlRail.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Ghost = ControlRail::Ghost;

// The model of a 240 x 120 pad at the origin, as the rail builds it.
ControlRail::TouchModel pad (float verb, float mass = 0.5f, float reach = 0.5f)
{
    return ControlRail::touchModelFor ({ 0.0f, 0.0f, 240.0f, 120.0f }, 480.0f, verb, mass, reach, 0.5f, 0.5f);
}

// Plays the ghost to script time `until` (before the script's end) in
// steps of `dt`.
void play (Ghost& g, const ControlRail::TouchModel& m, float until, float dt = 1.0f / 60.0f)
{
    while (g.t < until - 1e-4f)
        ControlRail::stepGhost (g, dt, m);
}
} // namespace

TEST (RailGhost, TouchModelScalesTheCanvasTouchIntoThePad)
{
    // A 120 px pad for a 480 px canvas: a quarter of the canvas's sizes.
    const std::pair<float, float> reaches[] = { { 0.0f, 35.0f }, { 0.5f, 70.0f }, { 1.0f, 140.0f } };
    for (const auto& [reach, canvasRadius] : reaches)
        EXPECT_NEAR (pad (0.0f, 0.5f, reach).radius, 0.25f * canvasRadius, 1e-4f) << reach;
    const auto m = pad (0.3f, 0.6f);
    EXPECT_FLOAT_EQ (m.scale, 0.25f);
    EXPECT_FLOAT_EQ (m.pxPerSecond, 10.0f);
    EXPECT_FLOAT_EQ (m.verb, 0.3f);
    EXPECT_FLOAT_EQ (m.mass, 0.6f);
    const float lanes[5] = { 38.4f, 16.8f, 60.0f, 102.0f, 80.4f }; // wind, rain, insects, water, horizon
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (m.laneY[k], lanes[k], 1e-4f) << k;
    // A short canvas counts as 120 px; a canvas height that is not a number as 480.
    EXPECT_FLOAT_EQ (ControlRail::touchModelFor ({ 0, 0, 240, 120 }, 50.0f, 0, 0, 0, 0, 0).scale, 1.0f);
    EXPECT_FLOAT_EQ (ControlRail::touchModelFor ({ 0, 0, 240, 120 }, NAN, 0, 0, 0, 0, 0).scale, 0.25f);
}

TEST (RailGhost, PressesDragsRightLetsGoAndFades)
{
    const auto m = pad (0.0f); // grip only
    Ghost g;
    ControlRail::stepGhost (g, 0.0f, m); // a first step of dt 0 still presses
    EXPECT_TRUE (g.down);
    EXPECT_EQ (g.t, 0.0f);
    EXPECT_FLOAT_EQ (g.pos.x, 0.18f * 240.0f);
    EXPECT_FLOAT_EQ (g.pos.y, 0.56f * 120.0f);
    EXPECT_EQ (g.agent, 2); // the insects' lane is the nearest
    EXPECT_EQ (g.slots[2].state, 1);
    EXPECT_GT (g.slots[2].weight, 0.9f);

    play (g, m, 1.25f);
    EXPECT_NEAR (g.pos.x, 240.0f * (0.18f + 0.34f * 0.25f), 0.5f); // eased: half way in time, a quarter in space
    EXPECT_FLOAT_EQ (g.alpha, 1.0f);
    EXPECT_GT (g.slots[2].offset, 0.0); // held behind live time while dragging right

    play (g, m, 1.95f);
    EXPECT_FALSE (g.down);
    EXPECT_NE (g.slots[2].state, 1); // springing or coasting back
    EXPECT_TRUE (g.ripples.empty()); // a grip makes no ripples
    play (g, m, 2.3f);
    EXPECT_EQ (g.alpha, 0.0f);

    play (g, m, 13.9f);
    for (const auto& slot : g.slots)
        EXPECT_EQ (slot.state, 0); // settled back to live time
    for (int i = 0; i < 12; ++i) // 0.2 s: past the script's end
        ControlRail::stepGhost (g, 1.0f / 60.0f, m);
    EXPECT_LT (g.t, 0.2f); // the script wraps and presses again
    EXPECT_TRUE (g.down);
}

TEST (RailGhost, PokeRipplesGripHoldsAndWeightDecidesTheFling)
{
    // Poke only: no slot held, ripples along the drag.
    const auto poke = pad (1.0f);
    Ghost a;
    play (a, poke, 1.5f);
    for (const auto& slot : a.slots)
        EXPECT_EQ (slot.state, 0);
    EXPECT_FALSE (a.ripples.empty());
    EXPECT_EQ (a.ripples.front().agent, 2);

    // A reach so small that no lane weighs 0.1 holds nothing and makes no
    // ripples.
    auto narrow = pad (1.0f);
    narrow.radius = 2.0f;
    Ghost b;
    play (b, narrow, 1.5f);
    EXPECT_EQ (b.agent, -1);
    EXPECT_TRUE (b.ripples.empty());

    // The fling needs weight: none at mass 0. (Steps of 40 ms: the release
    // step still sees the finger moving.)
    for (const float mass : { 0.0f, 1.0f })
    {
        Ghost g;
        play (g, pad (1.0f, mass), 1.95f, 0.04f);
        EXPECT_EQ (g.flicking, mass > 0.02f) << mass;
    }
}

TEST (RailGhost, APinnedPhaseStaysWithinTheScript)
{
    const auto m = pad (0.5f);
    const auto atDefault = ControlRail::ghostAtPhase (0.0f, m);
    EXPECT_NEAR (atDefault.t, 1.6f, 1.0f / 120.0f);
    EXPECT_NEAR (ControlRail::ghostAtPhase (3.0f, m).t, 3.0f, 1.0f / 120.0f);

    // A huge value plays the script once, not for minutes.
    const auto huge = ControlRail::ghostAtPhase (1e30f, m);
    const auto whole = ControlRail::ghostAtPhase (14.0f, m);
    // (Without the limit the call would not return: the summed time stops
    // growing long before 1e30.)
    EXPECT_FLOAT_EQ (huge.t, whole.t);
    EXPECT_EQ (ControlRail::ghostAtPhase (std::numeric_limits<float>::quiet_NaN(), m).t, atDefault.t);
}
