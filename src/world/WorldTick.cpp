// What the world writes once per 1024 samples: the trace row, the tracks the
// live wind replays and the wire tick. Audio thread; the trace lock is only
// tried (a row that cannot be stored waits for the next tick), and the views'
// reader takes it briefly on the message thread. Nothing allocates.
#include "world/World.h"

#include "world/Dsp.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
size_t slotOf (int64_t index) noexcept
{
    return (size_t) (index & (World::traceSize - 1));
}
} // namespace

// Every lane value goes through clamp01: a value that is not a number becomes
// 0, so a lane always holds something a controller or an OSC route can use.
WireTick makeWireTick (const TraceRow& row, float windLean, WireEdges& edges) noexcept
{
    WireTick t;

    // 0 wind: a level swell fires once and re-arms only after a real lull.
    t.x[0] = clamp01 (row.windLevel);
    t.y[0] = clamp01 (row.windRumble);
    if (row.windLevel >= 0.55f && edges.windArmed)
    {
        t.trig[0] = clamp01 (0.6f * row.windLevel + 0.4f);
        edges.windArmed = false;
    }
    else if (row.windLevel < 0.35f)
    {
        edges.windArmed = true;
    }

    // 1 rain: the loudest drop of the tick.
    t.x[1] = clamp01 (row.rainfall);
    t.y[1] = clamp01 (row.rainPitch);
    if (row.splashCount > 0)
    {
        float loudest = row.splashes[0].ampNorm;
        for (int i = 1; i < std::min (row.splashCount, 6); ++i)
            loudest = std::max (loudest, row.splashes[i].ampNorm);
        t.trig[1] = std::clamp (loudest, 0.05f, 1.0f);
    }

    // 2 thunder.
    t.x[2] = clamp01 (row.flash);
    t.y[2] = clamp01 (1.0f - row.strikeDistance);
    if (row.flash >= 0.12f && edges.thunderArmed)
    {
        t.trig[2] = clamp01 (1.0f - 0.7f * row.strikeDistance);
        edges.thunderArmed = false;
    }
    else if (row.flash < 0.06f)
    {
        edges.thunderArmed = true;
    }

    // 3 bugs: how much of the chorus sings, and where.
    float glowSum = 0.0f, weighted = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        glowSum += row.insectGlow[i];
        weighted += row.insectGlow[i] * row.insectPos[i];
    }
    const float g = glowSum / 8.0f;
    t.x[3] = clamp01 (1.5f * g);
    t.y[3] = glowSum > 0.0001f ? clamp01 (weighted / glowSum) : 0.5f;
    if (g >= 0.22f && edges.bugsArmed)
    {
        t.trig[3] = std::min (1.0f, g + 0.3f);
        edges.bugsArmed = false;
    }
    else if (g < 0.12f)
    {
        edges.bugsArmed = true;
    }

    // 4 water: the strongest ripple of the tick.
    t.x[4] = clamp01 (row.waterFlow);
    t.y[4] = clamp01 (row.waterMode);
    if (row.rippleCount > 0)
    {
        float strongest = row.ripples[0].strength;
        for (int i = 1; i < std::min (row.rippleCount, 4); ++i)
            strongest = std::max (strongest, row.ripples[i].strength);
        t.trig[4] = std::clamp (strongest, 0.05f, 1.0f);
    }

    // 5 far: the louder pass; a call, or a car coming into hearing.
    const float passLevel = std::max (row.carLevel, row.trainLevel);
    t.x[5] = passLevel > 0.0001f ? clamp01 (row.trainLevel > row.carLevel ? row.trainProgress : row.carProgress) : 0.0f;
    t.y[5] = clamp01 (passLevel);
    if (row.callLevel >= 0.2f && edges.farArmed)
    {
        t.trig[5] = 1.0f;
        t.variant[5] = 1;
        edges.farArmed = false;
    }
    else
    {
        if (row.callLevel < 0.1f)
            edges.farArmed = true;
        if (edges.prevFarLevel <= 0.00001f && row.carLevel > 0.00001f)
            t.trig[5] = 0.6f;
    }
    edges.prevFarLevel = row.carLevel;

    // 6 day: dawn and dusk are the crossings of half daylight; the first
    // tick after a preparation only learns where the day stands.
    const float daylight = (float) (0.5 + 0.5 * std::cos (twoPiD * (double) row.dayFrac));
    t.x[6] = clamp01 (daylight);
    t.y[6] = clamp01 (0.5f + 0.5f * windLean);
    if (edges.dayArmed)
    {
        const float p = edges.prevDaylight;
        if (p < 0.5f && daylight >= 0.5f)
        {
            t.trig[6] = 1.0f;
        }
        else if (daylight < 0.5f && p >= 0.5f)
        {
            t.trig[6] = 1.0f;
            t.variant[6] = 1;
        }
    }
    edges.prevDaylight = daylight;
    edges.dayArmed = true;

    // 7 hand: the processor makes the hand's values itself.
    return t;
}

TraceRow World::takeTraceRow (int64_t tickStart) noexcept
{
    TraceRow row;

    row.windLevel = wind.level;
    row.windCut = wind.cut;
    row.windHowl = wind.howlAmount;
    row.windRumble = wind.rumbleGain / 0.3f;
    row.rainfall = rain.intensity;
    // The rain's register as a height on the log-frequency scale of its drops.
    row.rainPitch = clamp01 (std::log (1300.0f * std::pow (Rain::kPowerBase, rain.register_) / 95.0f) / Rain::kLogSpan);
    row.flash = wind.thunder.flash;
    row.strikeDistance = wind.thunder.strikeDistance;

    // The splash points since the previous row are handed over.
    row.splashCount = std::clamp (rain.splashCount, 0, Rain::maxSplashes);
    for (int i = 0; i < row.splashCount; ++i)
        row.splashes[i] = { rain.splashes[i].pitchNorm, rain.splashes[i].ampNorm };
    rain.splashCount = 0;

    for (int i = 0; i < Insects::numAgents; ++i)
    {
        const auto& a = insects.agents[i];
        row.insectPos[i] = a.pos;
        row.insectGlow[i] = a.glow;
        row.insectSpecies[i] = (uint8_t) std::clamp (a.species, 0, 255);
    }

    row.waterFlow = water.flow;
    int loudest = 0;
    for (int i = 1; i < Water::numModes; ++i)
        if (water.modes[i].level > water.modes[loudest].level)
            loudest = i;
    row.waterMode = (float) loudest / 5.0f;

    // The ripples since the previous row, plus the resonator a finger holds.
    row.rippleCount = std::clamp (water.rippleCount, 0, Water::maxRipples);
    for (int i = 0; i < row.rippleCount; ++i)
        row.ripples[i] = { water.ripples[i].position, water.ripples[i].strength };
    if (water.pressed && water.ringLevel > 0.05f && row.rippleCount < Water::maxRipples)
        row.ripples[row.rippleCount++] = { (float) water.ringMode / 5.0f, water.ringLevel };
    water.rippleCount = 0;

    row.dayFrac = (float) (dayPhaseAt (tickStart) / 480.0);
    row.carProgress = horizon.car.progress;
    row.carLevel = horizon.car.active ? horizon.car.level : 0.0f;
    row.trainProgress = horizon.train.progress;
    row.trainLevel = horizon.train.active ? horizon.train.level : 0.0f;
    row.callLevel = horizon.callLevel;

    row.worldMark = worldMark;
    row.worldMarkId = worldMark ? worldMarkId : (uint8_t) 0xFF;
    worldMark = false;
    worldMarkId = 0xFF;

    return row;
}

void World::publishRow (const TraceRow& row, int64_t index) noexcept
{
    // The readers hold the lock only while copying: never wait for them.
    if (! traceLock.tryEnter())
    {
        // A row parked earlier is lost; its successor spans both stretches,
        // so it carries a mark the lost row had.
        TraceRow parked = row;
        if (pendingValid && pendingRow.worldMark)
        {
            if (! parked.worldMark)
                parked.worldMarkId = pendingRow.worldMarkId;
            parked.worldMark = true;
        }
        pendingRow = parked;
        pendingIndex = index;
        pendingValid = true;
        return;
    }

    // Under the lock. Rows that never arrived (lost while parked, or skipped
    // when a preparation moved the counter on) take a copy of the row after
    // them rather than showing a row 4096 ticks old.
    const auto store = [this] (const TraceRow& r, int64_t i) {
        if (! traceStarted)
        {
            traceBegin = i;
            traceStarted = true;
        }
        else if (i < traceEnd)
            ++traceRewrites; // a reader's copy of row i is stale
        else if (traceEnd < i)
        {
            TraceRow filler = r;
            filler.worldMark = false;
            filler.worldMarkId = 0xFF;
            for (int64_t gap = std::max (traceEnd, i - (int64_t) traceSize); gap < i; ++gap)
                trace[slotOf (gap)] = filler;
        }
        trace[slotOf (i)] = r;
        traceEnd = std::max (traceEnd, i + 1);
    };

    if (pendingValid)
    {
        store (pendingRow, pendingIndex);
        pendingValid = false;
    }
    store (row, index);

    traceLock.exit();
}

void World::writeTick (int64_t tick) noexcept
{
    // The row of the tick just completed.
    const TraceRow row = takeTraceRow ((tick - 1) * tickSamples);

    // The tracks the live wind and thunder are re-created from.
    const size_t k = slotOf (tick);
    gustTrack[k] = row.windLevel;
    flashTrack[k] = row.flash;
    strikeTrack[k] = row.strikeDistance;

    // The wires.
    wireTicks[k] = makeWireTick (row, wind.lean, wireEdges);

    // For the views.
    publishRow (row, tick - 1);
}

int World::readTrace (TraceRow* dest, int capacity, int64_t* end)
{
    if (dest == nullptr || capacity <= 0)
        return 0;

    const juce::SpinLock::ScopedLockType lock (traceLock);
    if (end != nullptr)
        *end = traceEnd;
    if (! traceStarted)
        return 0;

    const int64_t n = std::min ({ traceEnd - traceBegin, (int64_t) capacity, (int64_t) traceSize });
    for (int64_t i = 0; i < n; ++i)
        dest[i] = trace[slotOf (traceEnd - n + i)];
    return (int) n;
}

int World::readTraceFrom (TraceRow* dest, int capacity, TraceCursor& cursor)
{
    if (dest == nullptr || capacity <= 0)
    {
        cursor = {};
        return 0;
    }

    const juce::SpinLock::ScopedLockType lock (traceLock);
    if (! traceStarted)
    {
        cursor = { traceEnd, traceEnd, traceRewrites, false };
        return 0;
    }

    const int64_t n = std::min ({ traceEnd - traceBegin, (int64_t) capacity, (int64_t) traceSize });
    const int64_t first = traceEnd - n;
    int64_t from = first;
    if (cursor.valid && cursor.rewrites == traceRewrites && cursor.first <= first && cursor.end <= traceEnd)
        from = std::max (first, cursor.end);
    for (int64_t i = from; i < traceEnd; ++i)
        dest[i - from] = trace[slotOf (i)];
    cursor = { first, traceEnd, traceRewrites, true };
    return (int) (traceEnd - from);
}

} // namespace halc
