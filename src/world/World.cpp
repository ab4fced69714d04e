// The world's frame: preparation and restart, reseeds and worlds, the
// agents' inputs at every control step, and the chunks rendered ahead into
// the stem rings. Audio thread, except prepare (before the audio starts,
// which allocates the rings); nothing else allocates.
#include "world/World.h"

#include "world/Dsp.h"
#include "world/VoiceLanes.h"

#include <algorithm>
#include <cmath>

namespace halc
{

namespace
{
int clampWorld (int w) noexcept { return std::clamp (w, 0, numWorlds - 1); }

// Insect Trillers as a number of trillers, 0..8.
int trillCount (const Controls& c) noexcept { return std::clamp (roundHalfAway (8.0 * clamp01 (c.bugTrill)), 0, 8); }

// The water's octave, -1..2.
int waterOctave (const Controls& c) noexcept { return roundHalfAway (3.0 * clamp01 (c.waterOct)) - 1; }

// The lens in force at world sample S: the latest timeline entry that has
// started (the first when none has), or the world's own lens without a timeline.
Lens lensInForce (const LensTimeline& timeline, const Lens& fallback, int64_t S) noexcept
{
    if (timeline.count <= 0)
        return fallback;
    int pick = 0;
    for (int i = 0; i < std::min (timeline.count, LensTimeline::capacity); ++i)
        if (timeline.entries[i].start <= S)
            pick = i;
    return timeline.entries[pick].lens;
}

// Hands the lens in force to the agents; those that tune to it retune when it
// changed (the winds at their next render).
void lensToAgents (World& w, const Lens& inForce) noexcept
{
    if (inForce != w.rain.lens || w.rain.lensDirty)
    {
        w.rain.lens = inForce;
        w.rain.lensDirty = false;
        w.rain.retuneBody();
    }
    for (Wind* wind : { &w.wind, &w.liveWind })
    {
        if (inForce != wind->lens)
        {
            wind->lens = inForce;
            wind->lensDirty = true;
        }
    }
    w.insects.lens = inForce;
    if (inForce != w.water.lens || w.water.dirty)
    {
        w.water.lens = inForce;
        w.water.dirty = false;
        w.water.retuneModes();
    }
    w.horizon.lens = inForce;
}

// Moves n samples of both channels, leaving zeros behind; whether any of
// them is unusual.
[[gnu::always_inline]] inline bool moveNoting (float* __restrict fromL, float* __restrict fromR, float* __restrict toL,
                                               float* __restrict toR, int n) noexcept
{
    LaneBits lanes = {};
    const Lanes zero = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Lanes l = loadLanes (fromL + i);
        const Lanes r = loadLanes (fromR + i);
        storeLanes (toL + i, l);
        storeLanes (toR + i, r);
        storeLanes (fromL + i, zero);
        storeLanes (fromR + i, zero);
        lanes |= unusualLanes (l) | unusualLanes (r);
    }
    uint32_t unusual = 0;
    for (; i < n; ++i)
    {
        toL[i] = fromL[i];
        toR[i] = fromR[i];
        unusual |= unusualSample (fromL[i]) | unusualSample (fromR[i]);
        fromL[i] = 0.0f;
        fromR[i] = 0.0f;
    }
    return (unusual | anyLaneBits (lanes)) != 0;
}

// Inline in the chunk, which runs it for every stem.
[[gnu::always_inline]] inline void writeChunk (AudioRing& ring, float* left, float* right, int n) noexcept
{
    const int64_t w = ring.writePos.load (std::memory_order_relaxed);
    const auto first = (int) (w & ring.mask);
    const int before = std::min (n, ring.size - first); // samples before the ring wraps
    bool unusual = moveNoting (left, right, ring.left.data() + first, ring.right.data() + first, before);
    if (before < n)
        unusual |= moveNoting (left + before, right + before, ring.left.data(), ring.right.data(), n - before);
    // A stretch with an unusual sample is read the long way (see
    // addWholeSamples).
    if (unusual)
        ring.usualFrom.store (w + n, std::memory_order_relaxed);
    ring.writePos.store (w + n, std::memory_order_release);
}
} // namespace

void writeRing (AudioRing& ring, float* left, float* right, int n) noexcept
{
    writeChunk (ring, left, right, n);
}

const char* worldId (int world) noexcept
{
    static const char* const ids[numWorlds] = { "meadow", "deep", "cave", "hearth", "ice", "radio" };
    return ids[clampWorld (world)];
}

const char* worldName (int world) noexcept
{
    static const char* const names[numWorlds] = { "MEADOW", "DEEP", "CAVE", "HEARTH", "ICE", "RADIO" };
    return names[clampWorld (world)];
}

World::World()
{
    for (auto& e : timeline.entries)
        e = LensTimeline::Entry {};
}

World::~World() = default;

int World::chunkLimit (int64_t left) const noexcept
{
    const int64_t toBoundary = tickSamples - (int64_t) (renderedSamples.load (std::memory_order_relaxed) % tickSamples);
    return (int) std::min (toBoundary, left);
}

void World::prepare (double rate, int /*blockSize*/, const Controls& newControls, const LensTimeline* source)
{
    // A rate that is not finite and positive would size the rings to nothing;
    // one so large that 40 seconds overflow an int cannot be real either.
    if (! (std::isfinite (rate) && rate > 0.0 && rate * 40.0 < 1073741824.0))
        return;

    sampleRate.store (rate);
    preRollSamples = (int) (5.0 * rate);

    // Each stem keeps 40 seconds of history, rounded up to a power of two.
    uint32_t size = (uint32_t) (int) (40.0 * rate);
    size -= 1;
    size |= size >> 1;
    size |= size >> 2;
    size |= size >> 4;
    size |= size >> 8;
    size |= size >> 16;
    size += 1;
    for (auto& ring : rings)
    {
        ring.size = (int) size;
        ring.mask = (int) size - 1;
        ring.left.assign (size, 0.0f);
        ring.right.assign (size, 0.0f);
    }

    startAfresh (newControls, source);
    settling = false;

    for (int64_t left = preRollSamples; left > 0;)
    {
        const int n = chunkLimit (left);
        generateChunk (n);
        left -= n;
    }
}

void World::restart (const Controls& newControls, const LensTimeline* source) noexcept
{
    if (! isPrepared())
        return;

    const auto start = startAfresh (newControls, source);

    // The older history stays where it is, behind a short stretch of silence:
    // reads before the new start hear nothing (see historyRead).
    for (auto& ring : rings)
        for (int64_t t = start - AudioRing::guardSamples; t < start; ++t)
        {
            ring.left[(size_t) (t & ring.mask)] = 0.0f;
            ring.right[(size_t) (t & ring.mask)] = 0.0f;
        }

    // The fresh world is heard from its first sample at once, as after a
    // preparation: one tick is rendered ahead here, and the lag grows back to
    // the pre-roll over the next blocks, each rendering up to a block extra.
    for (int64_t left = tickSamples; left > 0;)
    {
        const int n = chunkLimit (left);
        generateChunk (n);
        left -= n;
    }
    playPosition.exchange ((double) tickSamples);
    settling = true;
}

int64_t World::startAfresh (const Controls& newControls, const LensTimeline* source) noexcept
{
    controls = newControls;
    const double rate = sampleRate.load();

    // The counter never goes back: raise it to the next tick boundary.
    const uint64_t now = renderedSamples.load();
    const uint64_t start = (now + tickSamples - 1) / tickSamples * tickSamples;
    renderedSamples.exchange (start);

    // The rings write on from the new start; every grip is let go.
    for (int k = 0; k < numStems; ++k)
    {
        rings[k].writePos.exchange ((int64_t) start);
        rings[k].historyStart.exchange ((int64_t) start);

        auto& g = grips[k];
        g.held.exchange (false);
        g.weight.exchange (1.0f);
        g.tone.exchange (0.0f);
        g.loop.exchange (false);
        g.shownState.exchange (0);
        g.shownMix.exchange (0.0f);
        g.sampleRate.exchange (rate);
        g.state.exchange (0);
        g.mix.exchange (0.0f);
        g.mixTarget.exchange (1.0f);
        g.filterL.exchange (0.0f);
        g.filterR.exchange (0.0f);
    }

    // Every queued note is forgotten; those still sounding end at the next block.
    events.clearSlots();
    events.flush = true;

    const bool run = playing.load();
    playingApplied.store (run);
    playback.runGain = run ? 1.0f : 0.0f;
    if (run != events.playingState)
    {
        events.playingState = run;
        if (run)
            events.startRequest = true;
        else
            events.stopRequest = true;
    }

    for (auto& t : wireTicks)
        t = WireTick {};
    wireEdges = WireEdges {};

    // The note agents post into the queue on their internal channels.
    rain.events = &events;
    rain.channel = 2;
    insects.queue = &events;
    insects.channel = 3;
    water.queue = &events;
    water.channel = 1;
    horizon.queue = &events;
    horizon.channel = 4;

    playPosition.exchange ((double) preRollSamples);

    currentWorld.store (requestedWorld.load());
    playback.worldSwitching = false;
    applyWorld (currentWorld.load());

    reseedNow (seedRequest.load());

    // The timeline counts from the new start.
    if (source != nullptr)
    {
        timeline.count = 0;
        for (int i = 0; i < source->count && timeline.count < LensTimeline::capacity; ++i)
        {
            auto& e = timeline.entries[timeline.count++];
            e.start = (int64_t) start + source->entries[i].start;
            e.lens = source->entries[i].lens;
        }
        if (source->count > 0)
            lens = source->entries[0].lens;
    }
    return (int64_t) start;
}

void World::reseedNow (uint64_t newSeed) noexcept
{
    seed.exchange (newSeed);
    reseedSample.exchange ((int64_t) renderedSamples.load());

    const double rate = sampleRate.load();
    wind.prepare (rate, newSeed * 0x9E3779B97F4A7C15ull + 1);
    liveWind.prepare (rate, newSeed * 0x9E3779B97F4A7C15ull + 6);
    liveWind.thunderOn = false;

    liveVoiceState = LiveVoiceState {};
    liveLevels[0].store (-1.0f);
    liveLevels[1].store (0.0f);
    liveLevels[2].store (-1.0f);
    liveLevels[3].store (1.0f);

    // The agents start from the controls in force, not from what the last
    // control step left behind: a world started again is the world started
    // once. The trillers choose the insects' species, and the water's octave
    // and resonance its modes.
    insects.trillers = trillCount (controls);
    water.octave = waterOctave (controls);
    water.ringQ = water.ringQFor (clamp01 (controls.waterRing));

    rain.reset (rate, newSeed);
    insects.reset (rate, newSeed);
    water.reset (rate, newSeed);
    horizon.reset (rate, newSeed);

    worldMark = true;
}

void World::applyWorld (int w) noexcept
{
    const WorldIndex world = worldAt (w);
    const double rate = sampleRate.load (std::memory_order_relaxed);

    wind.setWorld (world);
    liveWind.setWorld (world);
    rain.world = world;
    insects.setWorld (world);
    water.setWorld (world, rate);
    horizon.setWorld (world, rate);

    for (auto& g : grips)
        g.heavy.exchange (world == deepWorld);
}

void World::setAgentInputs (float daylight) noexcept
{
    const auto& c = controls;
    const float cl = 2.0f * (c.climate - 0.5f);
    const float windStorm = clamp01 (c.windStorm + 0.5f * cl);
    const float rainCell = clamp01 (c.rainCell + 0.5f * cl);
    const float waterFlow = clamp01 (c.waterFlow + 0.5f * cl);
    const float passRate = clamp01 (c.passRate + 0.5f * cl);
    const float bugChorus = clamp01 (c.bugChorus + 0.25f * cl);
    const float bugEager = clamp01 (c.bugEager + 0.5f * cl);
    const float gustScale = std::clamp (std::pow (2.0f, 2.0f * (c.climateSwing - 0.5f)), 0.25f, 4.0f);
    const float storm = std::max (0.0f, 2.0f * windStorm - 1.0f);

    for (Wind* w : { &wind, &liveWind })
    {
        w->rainfall = rain.intensity;
        w->cutOffset = 0.15f * daylight;
        w->levelOffset = 0.5f * (windStorm - 0.5f);
        w->bright = clamp01 (c.windBright);
        w->storm = storm;
        w->vowel = 0.5f * (clamp01 (c.windVowel) - 0.22f);
        w->howlThreshold = 0.6f - 0.9f * (clamp01 (c.windHowl) - 0.333f);
        w->gustScale = gustScale;
    }

    rain.storm = storm;
    rain.cellOffset = 0.6f * (rainCell - 0.5f);
    rain.registerBase = clamp01 (c.rainReg);
    rain.swing = gustScale;
    rain.plopShare = clamp01 (c.rainPlop);
    rain.plopPitch = 2.0f * (clamp01 (c.rainPlopPitch) - 0.5f);

    if (wind.thunder.flash > 0.3f)
    {
        insects.levelTarget = 0.05f;
    }
    else
    {
        const float t = (rain.intensity - 0.45f) / 0.35f;
        insects.levelTarget = t < 0.0f ? 1.0f : 1.0f - 0.7f * std::min (1.0f, t);
    }
    insects.nightBoost = 0.6f + 0.8f * (1.0f - daylight);
    insects.chorusGain = 2.0f * bugChorus;
    insects.eagerRate = std::pow (2.0f, 2.0f * (bugEager - 0.5f));
    insects.trillers = trillCount (c);
    insects.pace = std::pow (2.0f, 2.0f * (clamp01 (c.bugPace) - 0.5f));

    water.dayInput = 0.06f * daylight;
    water.flowOffset = 0.5f * (waterFlow - 0.5f);
    water.stayChance = 0.55f - 0.6f * (c.waterWalk - 0.5f);
    const int octave = waterOctave (c);
    if (octave != water.octave)
    {
        water.octave = octave;
        water.dirty = true;
    }
    const float q = water.ringQFor (clamp01 (c.waterRing));
    if (q != water.ringQ)
        water.setRingQ (q);

    horizon.dayBusy = 0.55f + 0.9f * daylight;
    horizon.trafficRate = std::pow (3.0f, 2.0f * (passRate - 0.5f));
    horizon.nearGain = std::pow (2.0f, 2.0f * (c.passNear - 0.5f));
    horizon.nearBright = std::pow (2.0f, 1.2f * (c.passNear - 0.5f));
}

double World::dayPhaseAt (int64_t S) const noexcept
{
    const double rate = sampleRate.load (std::memory_order_relaxed);
    double phase = std::fmod ((double) dayOffset.load (std::memory_order_relaxed) * 480.0
                                  + ((double) S - (double) reseedSample.load (std::memory_order_relaxed)) / rate,
                              480.0);
    if (phase < 0.0)
        phase += 480.0;
    return phase;
}

void World::controlStep (int64_t S) noexcept
{
    // A new seed takes over here, so that a reseeded world counts its control
    // steps as a fresh one does. No note may be left hanging across it.
    const uint64_t requestedSeed = seedRequest.load();
    if (requestedSeed != seed.load())
    {
        releaseNotesBeforeReseed();
        reseedNow (requestedSeed);
    }

    // A requested world takes over here, marked in the trace.
    const int requested = requestedWorld.load (std::memory_order_relaxed);
    if (requested != currentWorld.load (std::memory_order_relaxed))
    {
        currentWorld.store (requested, std::memory_order_relaxed);
        applyWorld (requested);
        worldMark = true;
        worldMarkId = (uint8_t) requested;
    }

    // The quantise grid for the note agents and their queue.
    events.chunkQuantise = controls.grid.quantise;
    rain.grid = controls.grid;
    insects.grid = controls.grid;
    water.grid = controls.grid;
    horizon.grid = controls.grid;

    // The day.
    const double dayPhase = dayPhaseAt (S);
    const float daylight = (float) (0.5 + 0.5 * std::cos (twoPiD * dayPhase / 480.0));
    dayFrac = (float) (dayPhase / 480.0);

    lensToAgents (*this, lensInForce (timeline, lens, S));

    // A changed water octave only marks the water dirty: the modes follow at
    // the next step.
    setAgentInputs (daylight);

    // The strikes the rain decided on since the last step go to the first
    // wind's thunder, each of them (and on the radio start a sweep each).
    const int strikes = std::min (rain.strikeCount, Rain::maxStrikes);
    rain.strikeCount = 0;
    for (int i = 0; i < strikes; ++i)
    {
        wind.thunder.strike (rain.strikeQueue[i]);
        if (wind.world == radioWorld)
            wind.startSweep (rain.strikeQueue[i]);
    }
}

void World::renderSegment (int64_t S, int offset, int n) noexcept
{
    // Where the agents time their notes.
    events.chunkBase = S;
    rain.chunkBase = S;
    insects.chunkStart = S;
    water.chunkStart = S;
    horizon.chunkStart = S;

    float* const L[numStems] = { stems[0] + offset, stems[1] + offset, stems[2] + offset, stems[3] + offset, stems[4] + offset };
    float* const R[numStems] = { stems[5] + offset, stems[6] + offset, stems[7] + offset, stems[8] + offset, stems[9] + offset };
    rain.render (L[agentIndex (Agent::rain)], R[agentIndex (Agent::rain)], n);
    wind.process (L[agentIndex (Agent::wind)], R[agentIndex (Agent::wind)], n, 1.0f);
    insects.render (L[agentIndex (Agent::insects)], R[agentIndex (Agent::insects)], n);
    water.render (L[agentIndex (Agent::water)], R[agentIndex (Agent::water)], n);
    horizon.render (L[agentIndex (Agent::horizon)], R[agentIndex (Agent::horizon)], n);

    // The counter moves on; a completed tick writes its trace row and wire tick.
    const uint64_t after = renderedSamples.fetch_add ((uint64_t) n) + (uint64_t) n;
    if (after % tickSamples == 0)
        writeTick ((int64_t) (after / tickSamples));
}

void World::generateChunk (int n) noexcept
{
    // The world always renders with denormals flushed, whoever calls it: idle
    // resonator tails would otherwise crawl through denormal numbers, and the
    // pre-roll must sound exactly like a chunk rendered inside an audio block.
    const juce::ScopedNoDenormals noDenormals;

    // The stems' scratch is silent here: every chunk leaves it so (see
    // writeRing).

    // Whatever the chunk's length, the world's control steps fall on fixed
    // points of its own sample count, so any split of a span renders the
    // same samples and notes.
    for (int done = 0; done < n;)
    {
        const auto S = (int64_t) renderedSamples.load (std::memory_order_relaxed);
        const auto intoStep = (int) (S % controlSamples);
        if (intoStep == 0)
            controlStep (S);
        const int length = std::min (n - done, controlSamples - intoStep);
        renderSegment (S, done, length);
        done += length;
    }

    // The rings take the whole chunk at once.
    for (int k = 0; k < numStems; ++k)
        writeChunk (rings[k], stems[k], stems[numStems + k], n);
}

bool World::pushExcite (const ExciteSlot& command) noexcept
{
    const int w = exciteWrite.load (std::memory_order_relaxed);
    const int next = (w + 1) % exciteSlots;
    if (next == exciteRead.load (std::memory_order_acquire))
        return false;
    excite[w] = command;
    exciteWrite.store (next, std::memory_order_release);
    return true;
}

bool World::popExcite (ExciteSlot& command) noexcept
{
    const int r = exciteRead.load (std::memory_order_relaxed);
    if (r == exciteWrite.load (std::memory_order_acquire))
        return false;
    command = excite[r];
    exciteRead.store ((r + 1) % exciteSlots, std::memory_order_release);
    return true;
}

} // namespace halc
