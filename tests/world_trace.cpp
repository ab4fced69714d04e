#include "world/World.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using halc::TraceRow;
using halc::WireEdges;
using halc::WireTick;
using halc::World;

namespace
{
std::unique_ptr<World> preparedWorld (uint64_t seed = 1, int world = 0, float dayOffset = 0.0f)
{
    auto w = std::make_unique<World>();
    w->seedRequest.store (seed);
    w->requestedWorld.store (world);
    w->dayOffset.store (dayOffset);
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);
    return w;
}

// Renders up to and including the completion of the next tick.
void renderTick (World& w)
{
    do
        w.generateChunk (w.chunkLimit (World::tickSamples));
    while (w.renderedSamples.load() % World::tickSamples != 0);
}

void renderTicks (World& w, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        renderTick (w);
}

int64_t newestTick (const World& w)
{
    return (int64_t) (w.renderedSamples.load() / World::tickSamples);
}

const TraceRow& rowAt (const World& w, int64_t index)
{
    return w.trace[index & (World::traceSize - 1)];
}

const WireTick& tickAt (const World& w, int64_t tick)
{
    return w.wireTicks[tick & (World::traceSize - 1)];
}

// Field by field: the bytes after the last field are padding.
bool sameRow (const TraceRow& a, const TraceRow& b)
{
    return std::memcmp (&a, &b, offsetof (TraceRow, worldMarkId) + 1) == 0;
}

// A row whose marks are cleared, for comparing contents.
TraceRow unmarked (TraceRow r)
{
    r.worldMark = false;
    r.worldMarkId = 0xFF;
    return r;
}

float dayFracFor (float daylight, bool morning)
{
    const float f = (float) (std::acos (2.0 * daylight - 1.0) / 6.283185307179586);
    return morning ? 1.0f - f : f;
}
} // namespace

// ---------------------------------------------------------------- the ring

TEST (WorldTrace, PreRollFillsRowsAndTracksAgree)
{
    auto w = preparedWorld();

    // 240000 samples complete ticks 1..234: rows 0..233.
    EXPECT_TRUE (w->traceStarted);
    EXPECT_EQ (w->traceBegin, 0);
    EXPECT_EQ (w->traceEnd, 234);

    std::vector<TraceRow> rows (World::traceSize);
    ASSERT_EQ (w->readTrace (rows.data(), World::traceSize), 234);
    ASSERT_EQ (w->readTrace (rows.data(), 140), 140);
    EXPECT_TRUE (sameRow (rows[139], rowAt (*w, 233)));
    EXPECT_TRUE (sameRow (rows[0], rowAt (*w, 94)));

    // Row r describes the tick r + 1: its tracks hold the same values.
    for (int64_t r = 0; r < 234; ++r)
    {
        const auto& row = rowAt (*w, r);
        const size_t k = (size_t) (r + 1);
        EXPECT_EQ (w->gustTrack[k], row.windLevel);
        EXPECT_EQ (w->flashTrack[k], row.flash);
        EXPECT_EQ (w->strikeTrack[k], row.strikeDistance);
    }

    // The first row carries the reseed of the preparation, the next does not.
    EXPECT_TRUE (rowAt (*w, 0).worldMark);
    EXPECT_EQ (rowAt (*w, 0).worldMarkId, 0xFF);
    EXPECT_FALSE (rowAt (*w, 1).worldMark);

    // A reader that finds nothing started copies nothing.
    auto fresh = std::make_unique<World>();
    EXPECT_EQ (fresh->readTrace (rows.data(), 140), 0);
    EXPECT_EQ (w->readTrace (nullptr, 140), 0);
    EXPECT_EQ (w->readTrace (rows.data(), 0), 0);
}

TEST (WorldTrace, RowsStayInOrderAcrossTheWrap)
{
    auto w = preparedWorld (7);
    renderTicks (*w, World::traceSize + 300 - 234);
    ASSERT_EQ (w->traceEnd, World::traceSize + 300);
    EXPECT_EQ (w->traceBegin, 0);

    std::vector<TraceRow> rows (World::traceSize);
    ASSERT_EQ (w->readTrace (rows.data(), World::traceSize), World::traceSize);

    // Oldest first: the day position grows by one tick per row (modulo one
    // day), and every row matches the tracks of its tick.
    const double step = 1024.0 / 48000.0 / 480.0;
    for (int i = 0; i < World::traceSize; ++i)
    {
        const int64_t r = w->traceEnd - World::traceSize + i;
        const double expected = std::fmod ((double) r * step, 1.0);
        ASSERT_NEAR (rows[(size_t) i].dayFrac, expected, 1e-5) << "row " << r;
        const size_t k = (size_t) ((r + 1) & (World::traceSize - 1));
        ASSERT_EQ (rows[(size_t) i].windLevel, w->gustTrack[k]);
        ASSERT_EQ (rows[(size_t) i].strikeDistance, w->strikeTrack[k]);
    }
}

TEST (WorldTrace, RowParkedWhileReaderHoldsTheLock)
{
    auto w = preparedWorld();
    const int64_t T = newestTick (*w) + 1;

    w->traceLock.enter();
    renderTick (*w);
    w->traceLock.exit();

    // Tick T could not publish: row T - 1 waits.
    EXPECT_EQ (w->traceEnd, T - 1);
    EXPECT_TRUE (w->pendingValid);
    EXPECT_EQ (w->pendingIndex, T - 1);
    const TraceRow parked = w->pendingRow;
    EXPECT_EQ (parked.windLevel, w->gustTrack[(size_t) T]);

    renderTick (*w);
    EXPECT_FALSE (w->pendingValid);
    EXPECT_EQ (w->traceEnd, T + 1);
    EXPECT_TRUE (sameRow (rowAt (*w, T - 1), parked));
    EXPECT_EQ (rowAt (*w, T).windLevel, w->gustTrack[(size_t) T + 1]);
}

TEST (WorldTrace, LostRowIsFilledFromItsSuccessorAndKeepsItsMark)
{
    auto w = preparedWorld();
    const int64_t T = newestTick (*w) + 1;

    // Two ticks find the lock busy; the first of them carries a world change.
    w->traceLock.enter();
    w->requestedWorld.store (2);
    renderTick (*w);
    renderTick (*w);
    w->traceLock.exit();
    EXPECT_EQ (w->pendingIndex, T);

    renderTick (*w);
    EXPECT_EQ (w->traceEnd, T + 2);
    EXPECT_FALSE (w->pendingValid);

    // Row T - 1 was lost: its slot shows row T's values instead of the row
    // written 4096 ticks before (here a never-written default row).
    const TraceRow& lost = rowAt (*w, T - 1);
    const TraceRow& successor = rowAt (*w, T);
    EXPECT_FALSE (sameRow (lost, TraceRow {}));
    EXPECT_TRUE (sameRow (lost, unmarked (successor)));

    // The world change is shown once, on the successor.
    EXPECT_FALSE (lost.worldMark);
    EXPECT_TRUE (successor.worldMark);
    EXPECT_EQ (successor.worldMarkId, 2);
    EXPECT_FALSE (rowAt (*w, T + 1).worldMark);
}

TEST (WorldTrace, RowSkippedByAPreparationIsNotStale)
{
    // 240000 samples end mid-tick; a second preparation raises the counter to
    // the next boundary, so row 234 is never completed.
    auto w = preparedWorld();
    ASSERT_EQ (w->traceEnd, 234);
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);

    EXPECT_EQ (w->traceBegin, 0);
    EXPECT_GT (w->traceEnd, 235);
    EXPECT_TRUE (sameRow (rowAt (*w, 234), unmarked (rowAt (*w, 235))));
    // The reseed of the second preparation marks the first row after it.
    EXPECT_TRUE (rowAt (*w, 235).worldMark);
}

TEST (WorldTrace, MarksFollowReseedsAndWorldChanges)
{
    auto w = preparedWorld();

    w->reseedNow (99);
    renderTick (*w);
    EXPECT_TRUE (rowAt (*w, w->traceEnd - 1).worldMark);
    EXPECT_EQ (rowAt (*w, w->traceEnd - 1).worldMarkId, 0xFF);

    w->requestedWorld.store (2);
    renderTick (*w);
    EXPECT_TRUE (rowAt (*w, w->traceEnd - 1).worldMark);
    EXPECT_EQ (rowAt (*w, w->traceEnd - 1).worldMarkId, 2);

    renderTick (*w);
    EXPECT_FALSE (rowAt (*w, w->traceEnd - 1).worldMark);
    EXPECT_EQ (rowAt (*w, w->traceEnd - 1).worldMarkId, 0xFF);
    EXPECT_FALSE (w->worldMark);
}

TEST (WorldTrace, RowTakesAndEmptiesTheAgentsLists)
{
    auto w = preparedWorld();

    // Three splashes and two ripples waiting, and a held resonator.
    w->rain.splashCount = 3;
    w->rain.splashes[0] = { 0.1f, 0.2f };
    w->rain.splashes[1] = { 0.3f, 0.9f };
    w->rain.splashes[2] = { 0.5f, 0.4f };
    w->water.rippleCount = 2;
    w->water.ripples[0] = { 0.2f, 0.5f };
    w->water.ripples[1] = { 0.8f, 0.7f };
    w->water.pressed = true;
    w->water.ringMode = 3;
    w->water.ringLevel = 0.5f;
    w->water.ringTarget = 0.5f;

    renderTick (*w);
    const TraceRow& row = rowAt (*w, w->traceEnd - 1);

    // The rain and the water may add their own events while rendering: the
    // ones placed before must come first, and the lists start over.
    ASSERT_GE (row.splashCount, 3);
    EXPECT_EQ (row.splashes[1].pitchNorm, 0.3f);
    EXPECT_EQ (row.splashes[1].ampNorm, 0.9f);
    for (int i = row.splashCount; i < 6; ++i)
        EXPECT_EQ (row.splashes[i].ampNorm, 0.0f);
    EXPECT_EQ (w->rain.splashCount, 0);

    ASSERT_GE (row.rippleCount, 3);
    EXPECT_EQ (row.ripples[1].position, 0.8f);
    EXPECT_EQ (row.ripples[row.rippleCount - 1].position, 0.6f); // the held resonator, 3 / 5
    EXPECT_EQ (row.ripples[row.rippleCount - 1].strength, w->water.ringLevel);
    EXPECT_EQ (w->water.rippleCount, 0);

    // Wire tick of the same tick: the loudest splash and strongest ripple.
    const WireTick& t = tickAt (*w, newestTick (*w));
    EXPECT_GE (t.trig[1], 0.9f);
    EXPECT_GE (t.trig[4], 0.7f);

    // The rain's register as a height between 95 and 6200 Hz, from the
    // register the rain holds at the tick.
    for (int i = 0; i < 50; ++i)
    {
        renderTick (*w);
        const double f = 1300.0 * std::pow (4.769231, (double) w->rain.register_);
        const float expected = std::clamp ((float) (std::log (f / 95.0) / 4.1784277), 0.0f, 1.0f);
        ASSERT_NEAR (rowAt (*w, w->traceEnd - 1).rainPitch, expected, 1e-5f);
    }
}

// ------------------------------------------------------------ wire ticks

TEST (WorldWireTick, HysteresisTriggersAsTables)
{
    struct Step { float value; float expected; };

    // Wind: fires at 0.55, again only after falling below 0.35.
    {
        const Step steps[] = { { 0.3f, 0.0f }, { 0.56f, 0.736f }, { 0.6f, 0.0f }, { 0.4f, 0.0f }, { 0.34f, 0.0f }, { 0.58f, 0.748f }, { 0.9f, 0.0f } };
        WireEdges e;
        for (const auto& s : steps)
        {
            TraceRow row;
            row.windLevel = s.value;
            EXPECT_NEAR (halc::makeWireTick (row, 0.0f, e).trig[0], s.expected, 1e-6f) << "wind " << s.value;
        }
    }

    // Thunder: fires at a flash of 0.12, strength from the distance.
    {
        struct Flash { float flash; float distance; float expected; };
        const Flash steps[] = { { 0.05f, 1.0f, 0.0f }, { 0.5f, 0.2f, 0.86f }, { 0.3f, 0.0f, 0.0f }, { 0.07f, 0.0f, 0.0f },
                                { 0.059f, 0.0f, 0.0f }, { 0.12f, 1.0f, 0.3f } };
        WireEdges e;
        for (const auto& s : steps)
        {
            TraceRow row;
            row.flash = s.flash;
            row.strikeDistance = s.distance;
            EXPECT_NEAR (halc::makeWireTick (row, 0.0f, e).trig[2], s.expected, 1e-6f) << "flash " << s.flash;
        }
    }

    // Bugs: g is the mean glow; fires at 0.22 with g + 0.3 (at most 1).
    {
        const Step steps[] = { { 0.1f, 0.0f }, { 0.25f, 0.55f }, { 0.9f, 0.0f }, { 0.13f, 0.0f }, { 0.11f, 0.0f }, { 0.8f, 1.0f } };
        WireEdges e;
        for (const auto& s : steps)
        {
            TraceRow row;
            for (auto& g : row.insectGlow)
                g = s.value;
            EXPECT_NEAR (halc::makeWireTick (row, 0.0f, e).trig[3], s.expected, 1e-6f) << "glow " << s.value;
        }
    }

    // Far: a call fires 1.0 with variant 1 once per call; a car coming into
    // hearing fires 0.6, also while a call is still sounding.
    {
        struct Far { float call; float car; float expected; int variant; };
        const Far steps[] = { { 0.0f, 0.0f, 0.0f, 0 }, { 0.0f, 0.3f, 0.6f, 0 }, { 0.0f, 0.4f, 0.0f, 0 }, { 0.25f, 0.4f, 1.0f, 1 },
                              { 0.5f, 0.0f, 0.0f, 0 }, { 0.3f, 0.2f, 0.6f, 0 }, { 0.05f, 0.2f, 0.0f, 0 }, { 0.2f, 0.2f, 1.0f, 1 } };
        WireEdges e;
        for (const auto& s : steps)
        {
            TraceRow row;
            row.callLevel = s.call;
            row.carLevel = s.car;
            const WireTick t = halc::makeWireTick (row, 0.0f, e);
            EXPECT_EQ (t.trig[5], s.expected) << "call " << s.call << " car " << s.car;
            EXPECT_EQ (t.variant[5], s.variant) << "call " << s.call << " car " << s.car;
        }
    }

    // Day: the first tick only learns; crossings of half daylight fire.
    {
        struct Day { float daylight; bool morning; float expected; int variant; };
        const Day steps[] = { { 0.49f, false, 0.0f, 0 }, { 0.52f, true, 1.0f, 0 }, { 0.6f, true, 0.0f, 0 },
                              { 0.52f, false, 0.0f, 0 }, { 0.49f, false, 1.0f, 1 }, { 0.2f, false, 0.0f, 0 } };
        WireEdges e;
        for (const auto& s : steps)
        {
            TraceRow row;
            row.dayFrac = dayFracFor (s.daylight, s.morning);
            const WireTick t = halc::makeWireTick (row, 0.0f, e);
            EXPECT_NEAR (t.x[6], s.daylight, 1e-5f);
            EXPECT_EQ (t.trig[6], s.expected) << "daylight " << s.daylight;
            EXPECT_EQ (t.variant[6], s.variant) << "daylight " << s.daylight;
        }
    }
}

TEST (WorldWireTick, RainAndWaterTriggersAndLanes)
{
    WireEdges e;
    TraceRow row;

    // Two splashes of 0.02 and 0.3 give 0.3; one of 0.01 gives the floor 0.05.
    row.splashCount = 2;
    row.splashes[0] = { 0.1f, 0.02f };
    row.splashes[1] = { 0.9f, 0.3f };
    row.rippleCount = 1;
    row.ripples[0] = { 0.4f, 1.7f };
    WireTick t = halc::makeWireTick (row, 0.0f, e);
    EXPECT_EQ (t.trig[1], 0.3f);
    EXPECT_EQ (t.trig[4], 1.0f);

    row.splashCount = 1;
    row.splashes[0] = { 0.1f, 0.01f };
    row.rippleCount = 0;
    t = halc::makeWireTick (row, 0.0f, e);
    EXPECT_EQ (t.trig[1], 0.05f);
    EXPECT_EQ (t.trig[4], 0.0f);

    // Lanes: clamped into 0..1; the bugs' height is the glow-weighted mean
    // position, 0.5 without glow; the far follows the louder pass; the day's
    // y is the wind's lean; values that are not numbers become 0.
    TraceRow lanes;
    lanes.windLevel = 1.4f;
    lanes.windRumble = std::nanf ("");
    lanes.rainfall = -0.2f;
    lanes.flash = 0.4f;
    lanes.strikeDistance = 0.25f;
    lanes.insectGlow[2] = 0.3f;
    lanes.insectPos[2] = 0.2f;
    lanes.insectGlow[5] = 0.1f;
    lanes.insectPos[5] = 0.8f;
    lanes.carLevel = 0.2f;
    lanes.carProgress = 0.3f;
    lanes.trainLevel = 0.5f;
    lanes.trainProgress = 0.9f;
    lanes.waterMode = 0.6f;
    t = halc::makeWireTick (lanes, -0.5f, e);
    EXPECT_EQ (t.x[0], 1.0f);
    EXPECT_EQ (t.y[0], 0.0f);
    EXPECT_EQ (t.x[1], 0.0f);
    EXPECT_NEAR (t.y[2], 0.75f, 1e-6f);
    EXPECT_NEAR (t.x[3], 1.5f * 0.4f / 8.0f, 1e-6f);
    EXPECT_NEAR (t.y[3], (0.3f * 0.2f + 0.1f * 0.8f) / 0.4f, 1e-6f);
    EXPECT_EQ (t.x[5], 0.9f);
    EXPECT_EQ (t.y[5], 0.5f);
    EXPECT_EQ (t.y[4], 0.6f);
    EXPECT_EQ (t.y[6], 0.25f);

    TraceRow quiet;
    t = halc::makeWireTick (quiet, 0.0f, e);
    EXPECT_EQ (t.y[3], 0.5f);
    EXPECT_EQ (t.x[5], 0.0f);
    EXPECT_EQ (t.x[7], 0.0f);
    EXPECT_EQ (t.y[7], 0.0f);
    EXPECT_EQ (t.trig[7], 0.0f);
}

// Renders a while in every world and checks the wire ticks against their rows.
TEST (WorldWireTick, KnownRenderStaysInRangeAndFiresOncePerEdge)
{
    int windFires = 0, bugFires = 0, farFires = 0;
    for (int world = 0; world < halc::numWorlds; ++world)
    {
        SCOPED_TRACE (halc::worldId (world));
        auto w = preparedWorld (3 + (uint64_t) world, world);
        renderTicks (*w, 900);
        ASSERT_EQ (w->traceEnd, 1134);

        // Right after the preparation every trigger is armed.
        bool windLull = true, bugLull = true;
        for (int64_t r = 0; r < w->traceEnd; ++r)
        {
            const TraceRow& row = rowAt (*w, r);
            const WireTick& t = tickAt (*w, r + 1);
            for (int s = 0; s < 8; ++s)
            {
                ASSERT_TRUE (t.x[s] >= 0.0f && t.x[s] <= 1.0f) << "x " << s;
                ASSERT_TRUE (t.y[s] >= 0.0f && t.y[s] <= 1.0f) << "y " << s;
                ASSERT_TRUE (t.trig[s] >= 0.0f && t.trig[s] <= 1.0f) << "trig " << s;
                ASSERT_TRUE (t.variant[s] == 0 || ((s == 5 || s == 6) && t.variant[s] == 1 && t.trig[s] == 1.0f));
            }
            ASSERT_EQ (t.x[7] + t.y[7] + t.trig[7], 0.0f);

            // The tick in slot r + 1 is made from row r.
            ASSERT_EQ (t.x[0], std::clamp (row.windLevel, 0.0f, 1.0f));
            ASSERT_EQ (t.x[4], std::clamp (row.waterFlow, 0.0f, 1.0f));
            ASSERT_EQ (t.trig[1] > 0.0f, row.splashCount > 0);
            ASSERT_EQ (t.trig[4] > 0.0f, row.rippleCount > 0);

            // No second wind or bug trigger without a lull in between.
            if (t.trig[0] > 0.0f)
            {
                ASSERT_TRUE (windLull) << "wind fired twice in one swell at row " << r;
                ASSERT_GE (row.windLevel, 0.55f);
                windLull = false;
                ++windFires;
            }
            if (row.windLevel < 0.35f)
                windLull = true;

            float g = 0.0f;
            for (float glow : row.insectGlow)
                g += glow;
            g /= 8.0f;
            if (t.trig[3] > 0.0f)
            {
                ASSERT_TRUE (bugLull) << "bugs fired twice without a lull at row " << r;
                bugLull = false;
                ++bugFires;
            }
            if (g < 0.12f)
                bugLull = true;

            if (t.trig[5] > 0.0f)
                ++farFires;
        }
    }
    // The render is not vacuous.
    EXPECT_GT (windFires, 0);
    EXPECT_GT (bugFires, 0);
    EXPECT_GT (farFires, 0);
}

TEST (WorldWireTick, DuskAndDawnInARender)
{
    // The day starts 4.8 s before dusk (dayFrac 0.25) or before dawn (0.75).
    struct Case { float offset; int variant; };
    for (const Case c : { Case { 0.24f, 1 }, Case { 0.74f, 0 } })
    {
        auto w = preparedWorld (5, 0, c.offset);
        renderTicks (*w, 60);
        int fires = 0;
        for (int64_t T = 1; T <= newestTick (*w); ++T)
        {
            const WireTick& t = tickAt (*w, T);
            if (t.trig[6] > 0.0f)
            {
                ++fires;
                EXPECT_EQ (t.variant[6], c.variant);
                // The day lane crossed half daylight between the two ticks,
                // downwards at dusk (a quarter into the day), upwards at dawn.
                const float before = tickAt (*w, T - 1).x[6];
                const float at = tickAt (*w, T).x[6];
                if (c.variant == 1)
                    EXPECT_TRUE (before >= 0.5f && at < 0.5f) << before << " " << at;
                else
                    EXPECT_TRUE (before < 0.5f && at >= 0.5f) << before << " " << at;
                EXPECT_NEAR (rowAt (*w, T - 1).dayFrac, c.variant == 1 ? 0.25f : 0.75f, 0.0001f);
            }
        }
        EXPECT_EQ (fires, 1) << "offset " << c.offset;
    }
}

TEST (WorldWireTick, FarCallAndCarInARender)
{
    auto w = preparedWorld (11);
    renderTicks (*w, 4);

    // A call: its envelope rises through 0.2 and fires once, as a call.
    w->horizon.startCall (69, 72, 3.0f, 100, 100, 0);
    int calls = 0;
    for (int i = 0; i < 400; ++i)
    {
        renderTick (*w);
        const WireTick& t = tickAt (*w, newestTick (*w));
        if (t.trig[5] == 1.0f)
        {
            ++calls;
            EXPECT_EQ (t.variant[5], 1);
            EXPECT_GE (rowAt (*w, w->traceEnd - 1).callLevel, 0.2f);
        }
    }
    EXPECT_EQ (calls, 1);

    // A car coming into hearing fires 0.6 at its first audible tick.
    auto quiet = preparedWorld (12);
    quiet->horizon.car.active = false;
    quiet->horizon.car.level = 0.0f;
    renderTick (*quiet);
    ASSERT_LE (rowAt (*quiet, quiet->traceEnd - 1).carLevel, 0.00001f);
    quiet->horizon.startCar (1.0f, 8.0f, 800.0f);
    bool fired = false;
    for (int i = 0; i < 100 && ! fired; ++i)
    {
        renderTick (*quiet);
        const WireTick& t = tickAt (*quiet, newestTick (*quiet));
        if (t.trig[5] > 0.0f)
        {
            fired = true;
            EXPECT_EQ (t.trig[5], 0.6f);
            EXPECT_EQ (t.variant[5], 0);
            EXPECT_GT (rowAt (*quiet, quiet->traceEnd - 1).carLevel, 0.00001f);
            EXPECT_LE (rowAt (*quiet, quiet->traceEnd - 2).carLevel, 0.00001f);
        }
    }
    EXPECT_TRUE (fired);
}

TEST (WorldWireTick, PreparationResetsTicksAndEdges)
{
    auto w = preparedWorld (2);

    // Left as they are, this edge state would fire a dawn at the first tick
    // (the day restarts in full daylight) and the old tick would stay.
    w->wireEdges.dayArmed = true;
    w->wireEdges.prevDaylight = 0.0f;
    w->wireTicks[5].trig[0] = 0.9f;

    // A reader holding the lock through the whole pre-roll does not stall it.
    w->traceLock.enter();
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);
    w->traceLock.exit();

    // The counter stood at 240000 and moved on to 240640: tick 236 is first.
    EXPECT_EQ (tickAt (*w, 236).trig[6], 0.0f);
    EXPECT_GT (tickAt (*w, 236).x[6], 0.99f);
    EXPECT_EQ (tickAt (*w, 5).trig[0], 0.0f);

    // Every row of the pre-roll was parked and lost but the last; the next
    // tick publishes it and fills the rows before it from it.
    ASSERT_TRUE (w->pendingValid);
    EXPECT_EQ (w->pendingIndex, 468);
    EXPECT_EQ (w->traceEnd, 234);
    renderTick (*w);
    EXPECT_FALSE (w->pendingValid);
    EXPECT_EQ (w->traceEnd, 470);
    EXPECT_TRUE (sameRow (rowAt (*w, 300), unmarked (rowAt (*w, 468))));
    EXPECT_TRUE (rowAt (*w, 468).worldMark); // the reseed of the preparation
}

TEST (WorldWireTick, SameSeedSameRowsAndTicks)
{
    auto a = preparedWorld (31, 3);
    auto b = preparedWorld (31, 3);
    renderTicks (*a, 200);
    renderTicks (*b, 200);
    ASSERT_EQ (a->traceEnd, b->traceEnd);
    for (int64_t r = 0; r < a->traceEnd; ++r)
    {
        ASSERT_TRUE (sameRow (rowAt (*a, r), rowAt (*b, r))) << r;
        ASSERT_EQ (std::memcmp (&tickAt (*a, r + 1), &tickAt (*b, r + 1), sizeof (WireTick)), 0) << r;
    }
}

// ---------------------------------------------------------- threads

// A reader copies rows while the world renders: no torn row, and the copy is
// always in order. Run under ThreadSanitizer to check the hand-over.
TEST (WorldTrace, ReaderThreadSeesWholeRows)
{
    auto w = preparedWorld (21);
    std::atomic<bool> done { false };
    std::atomic<int> badRows { 0 };
    std::atomic<int> reads { 0 };

    std::thread reader ([&] {
        std::vector<TraceRow> rows (140);
        while (! done.load())
        {
            const int n = w->readTrace (rows.data(), 140);
            for (int i = 0; i < n; ++i)
            {
                const auto& row = rows[(size_t) i];
                bool ok = row.splashCount >= 0 && row.splashCount <= 6 && row.rippleCount >= 0 && row.rippleCount <= 4;
                for (int s = row.splashCount; ok && s < 6; ++s)
                    ok = row.splashes[s].ampNorm == 0.0f && row.splashes[s].pitchNorm == 0.0f;
                // In order: each row at or a little after the one before. A
                // reader that kept the lock long (a loaded machine) costs the
                // world rows, and their fillers jump ahead by that stretch.
                if (i > 0)
                    ok = ok && std::fmod (row.dayFrac - rows[(size_t) i - 1].dayFrac + 1.0f, 1.0f) < 0.1f;
                if (! ok)
                    badRows.fetch_add (1);
            }
            reads.fetch_add (1);
        }
    });

    renderTicks (*w, 300);
    while (reads.load() < 3)
        std::this_thread::yield();
    done.store (true);
    reader.join();

    // With the reader gone the next tick publishes whatever was parked.
    renderTick (*w);
    EXPECT_EQ (badRows.load(), 0);
    EXPECT_EQ (w->traceEnd, 535);
    EXPECT_FALSE (w->pendingValid);
}

// A reader that keeps its copy and takes only the rows it lacks holds, after
// every read, the same rows as a full copy: while rows arrive one or a few at
// a time, across the ring's wrap, when a row is parked and filled in later,
// when the reader falls behind the window, when it asks for more or fewer
// rows, and when a preparation writes rows again at published indices.
TEST (WorldTrace, IncrementalCopyMatchesAFullCopy)
{
    auto w = preparedWorld();
    std::vector<TraceRow> kept ((size_t) World::traceSize), fresh ((size_t) World::traceSize),
        full ((size_t) World::traceSize);
    World::TraceCursor cursor;
    int count = 0;
    int copiedLast = 0;

    const auto readBoth = [&] (int capacity) {
        const int64_t heldFirst = cursor.first;
        const int copied = w->readTraceFrom (fresh.data(), capacity, cursor);
        const int n = (int) (cursor.end - cursor.first);
        const int keep = n - copied;
        ASSERT_GE (keep, 0);
        if (keep > 0)
        {
            ASSERT_GE (cursor.first, heldFirst);
            ASSERT_LE (cursor.first - heldFirst + keep, count);
            std::copy (kept.begin() + (cursor.first - heldFirst), kept.begin() + (cursor.first - heldFirst) + keep, kept.begin());
        }
        std::copy (fresh.begin(), fresh.begin() + copied, kept.begin() + keep);
        count = n;
        copiedLast = copied;

        int64_t end = 0;
        const int expected = w->readTrace (full.data(), capacity, &end);
        ASSERT_EQ (count, expected);
        ASSERT_EQ (cursor.end, end);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (sameRow (kept[(size_t) i], full[(size_t) i])) << "row " << i << " of " << count;
    };

    readBoth (1462);
    EXPECT_EQ (copiedLast, 234); // the first read copies everything
    for (int step = 0; step < 40; ++step)
    {
        renderTicks (*w, 1 + step % 3);
        readBoth (1462);
        EXPECT_EQ (copiedLast, 1 + step % 3); // then only what is new
    }

    // A row parked while the reader held the lock, filled in later.
    w->traceLock.enter();
    renderTick (*w);
    w->traceLock.exit();
    readBoth (1462);
    renderTicks (*w, 2);
    readBoth (1462);

    // More rows than the copy holds; then fewer.
    readBoth (3000);
    renderTick (*w);
    readBoth (200);

    // Across the ring's wrap, falling behind by more than the window.
    renderTicks (*w, World::traceSize + 50);
    readBoth (1462);
    EXPECT_EQ (copiedLast, 1462);
    for (int step = 0; step < 5; ++step)
    {
        renderTick (*w);
        readBoth (1462);
    }

    // A row written again at an index the copy holds (a parked row whose
    // index the counter had already passed): the next read copies afresh.
    const uint64_t rewrites = w->traceRewrites;
    w->pendingRow = rowAt (*w, w->traceEnd - 1);
    w->pendingRow.windLevel = 0.123f;
    w->pendingIndex = w->traceEnd - 5;
    w->pendingValid = true;
    renderTick (*w);
    EXPECT_EQ (w->traceRewrites, rewrites + 1);
    readBoth (1462);
    EXPECT_EQ (copiedLast, count);
    EXPECT_EQ (kept[(size_t) count - 6].windLevel, 0.123f);
    renderTick (*w);
    readBoth (1462);
    EXPECT_EQ (copiedLast, 1);
}
