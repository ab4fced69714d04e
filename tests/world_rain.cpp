#include "world/Rain.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::EventQueue;
using halc::Lens;
using halc::Rain;
using halc::World;

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// A rain on its own, with its own event queue, driven as the world drives it.
struct RainRig
{
    std::unique_ptr<Rain> rain = std::make_unique<Rain>();
    std::unique_ptr<EventQueue> queue = std::make_unique<EventQueue>();
    int64_t base = 0;
    std::vector<float> left, right;
    std::vector<Event> events;

    explicit RainRig (double rate = 48000.0, uint64_t seed = 11, int world = 0)
    {
        rain->reset (rate, seed);
        setWorld (*rain, world);
        rain->events = queue.get();
        rain->channel = 2;
    }

    // The cloud holds still at the value that gives this intensity.
    void holdIntensity (float value)
    {
        rain->swing = 1.0f;
        rain->cellOffset = 0.0f;
        rain->cloud.set (value - 0.34f, 1e30f, 0.0f);
    }

    void dry() { holdIntensity (-100.0f); }

    // Renders `total` samples in chunks taken from `pattern` (cycled).
    void run (int64_t total, std::vector<int> pattern = { 1024 })
    {
        size_t p = 0;
        float l[4096], r[4096];
        while (total > 0)
        {
            const int n = (int) std::min<int64_t> (total, pattern[p++ % pattern.size()]);
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
            rain->chunkBase = base;
            queue->chunkBase = base;
            rain->render (l, r, n);
            left.insert (left.end(), l, l + n);
            right.insert (right.end(), r, r + n);
            drain (*queue, events);
            base += n;
            total -= n;
        }
    }

    void gridEveryBeat (double gridBeats = 1.0, double beatPos = 0.0, double refSample = 0.0)
    {
        rain->grid.quantise = true;
        rain->grid.gridBeats = gridBeats;
        rain->grid.beatPos = beatPos;
        rain->grid.samplesPerBeat = 24000.0;
        rain->grid.refSample = refSample;
    }
};

float frequencyOf (const Rain::Drop& d, float rate) { return d.phaseInc * rate / (float) kTwoPi; }
} // namespace

TEST (WorldRain, ResetSeedsFromTheWorldSeedAndWarmsTheWeather)
{
    auto rain = std::make_unique<Rain>();
    rain->reset (48000.0, 7);

    halc::Rng expect, expect2;
    const uint64_t z = 7ull * 0xD1B54A32D192ED03ull + 2;
    expect.seed (z);
    expect2.seed (z ^ 0xE3BE2F1Aull);
    EXPECT_EQ (rain->rng2.s0, expect2.s0);
    EXPECT_EQ (rain->rng2.s1, expect2.s1);

    // 300 joint steps of 0.1 s: four draws for the cloud, then four for the register
    halc::Drift cloud { 0.0f, 18.0f, 0.3f }, wander { 0.0f, 30.0f, 0.16f };
    for (int i = 0; i < 300; ++i)
    {
        cloud.update (expect, 0.1f, std::sqrt (0.1f));
        wander.update (expect, 0.1f, std::sqrt (0.1f));
    }
    EXPECT_EQ (rain->cloud.value, cloud.value);
    EXPECT_EQ (rain->wander.value, wander.value);
    EXPECT_EQ (rain->rng.s0, expect.s0);
    EXPECT_EQ (rain->rng.s1, expect.s1);

    EXPECT_EQ (rain->intensity, 0.0f);
    EXPECT_EQ (rain->register_, 0.5f);
    EXPECT_EQ (rain->pendingCount, 0);
    EXPECT_EQ (rain->strikeCount, 0);
    EXPECT_TRUE (rain->lensDirty);
    EXPECT_EQ (rain->body.getType(), halc::Svf::Type::bandpass);
    EXPECT_FLOAT_EQ (rain->body.getCutoffFrequency(), 780.0f);
    EXPECT_FLOAT_EQ (rain->body.getResonance(), 0.82f);
}

TEST (WorldRain, ControlTickFormulas)
{
    struct Case
    {
        float registerBase, wander, cloud, swing, cellOffset;
        float intensity, reg;
    };
    const float low = -1.6747329f;
    const Case cases[] = {
        // the register wanders over 0.08..0.92 at the middle setting
        { 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.34f, 0.5f },
        { 0.5f, 0.3f, 0.0f, 1.0f, 0.0f, 0.34f, 0.8f },
        { 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.34f, 0.92f },
        { 0.5f, -1.0f, 0.0f, 1.0f, 0.0f, 0.34f, 0.08f },
        // pinned at both ends of the control
        { 0.0f, 0.7f, 0.0f, 1.0f, 0.0f, 0.34f, low },
        { 1.0f, -0.7f, 0.0f, 1.0f, 0.0f, 0.34f, 1.0f },
        // below the middle the centre is stretched towards 95 Hz, with a narrower walk
        { 0.25f, 0.1f, 0.0f, 1.0f, 0.0f, 0.34f, 0.5f - 4.349466f * 0.25f + 0.05f },
        { 0.25f, 1.0f, 0.0f, 1.0f, 0.0f, 0.34f, 0.5f - 4.349466f * 0.25f + 0.21f },
        { 0.75f, -1.0f, 0.0f, 1.0f, 0.0f, 0.34f, 0.75f - 0.21f },
        // intensity: cloud times swing, offset by the cell, clamped
        { 0.5f, 0.0f, 0.2f, 2.0f, 0.3f, 1.0f, 0.5f },
        { 0.5f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.5f },
        { 0.5f, 0.0f, 0.1f, 0.5f, -0.3f, 0.09f, 0.5f },
        { 0.5f, 0.0f, 0.4f, 0.25f, 0.2f, 0.64f, 0.5f },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            RainRig rig (rate);
            auto& r = *rig.rain;
            r.registerBase = c.registerBase;
            r.swing = c.swing;
            r.cellOffset = c.cellOffset;
            r.cloud.set (c.cloud, 1e30f, 0.0f);
            r.wander.set (c.wander, 1e30f, 0.0f);
            r.controlTick();
            EXPECT_NEAR (r.intensity, c.intensity, 1e-6f) << c.registerBase << " " << c.cloud;
            EXPECT_NEAR (r.register_, c.reg, 1e-5f) << c.registerBase << " " << c.wander;
            EXPECT_NEAR (r.spawnProb, 26.0 * c.intensity * c.intensity / rate, 1e-9);
        }
    }
}

TEST (WorldRain, TicksEvery64SamplesAcrossChunks)
{
    // Without rain every sample takes one spawn draw and every tick eight
    // weather draws; the tick clock carries over odd chunk ends.
    for (int64_t total : { (int64_t) 1, (int64_t) 64, (int64_t) 65, (int64_t) 64 * 10 + 1, (int64_t) 5000 })
    {
        RainRig rig;
        rig.dry();
        halc::Rng probe = rig.rain->rng;
        rig.run (total, { 7, 100, 1 });
        const int64_t ticks = (total - 1) / 64 + 1;
        for (int64_t i = 0; i < ticks * 8 + total; ++i)
            probe.next();
        EXPECT_EQ (rig.rain->rng.s0, probe.s0) << total;
        EXPECT_EQ (rig.rain->rng.s1, probe.s1) << total;
        EXPECT_EQ (rig.rain->controlCountdown, (int) (63 - (total - 1) % 64)) << total;
    }
}

TEST (WorldRain, NoSpontaneousDropsWithoutIntensityYetPokesSound)
{
    RainRig rig;
    rig.dry();
    rig.run (48000 * 2);
    EXPECT_EQ (rig.rain->spawnProb, 0.0f);
    EXPECT_TRUE (rig.events.empty());
    EXPECT_TRUE (std::all_of (rig.left.begin(), rig.left.end(), [] (float x) { return x == 0.0f; }));

    // a poke between chunks plays at once, grid or not, placed with the
    // chunk base and sample offset that the last chunk left
    rig.gridEveryBeat();
    rig.rain->sampleOffset = 5;
    const int64_t at = rig.rain->chunkBase + 5;
    rig.rain->spawnAt (false, 0.2f, 0.8f, true);
    rig.run (4800);
    ASSERT_EQ (rig.events.size(), 2u);
    EXPECT_EQ (rig.events[0].time, at);
    EXPECT_TRUE (rig.events[0].on);
    EXPECT_FALSE (rig.events[1].on);
    float peak = 0.0f;
    for (float x : rig.left)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
}

TEST (WorldRain, DropsFallAtTheRateOfTheIntensity)
{
    // 26 * intensity^2 drops a second
    struct Case { float intensity; double expected; };
    for (const Case c : { Case { 1.0f, 26.0 }, Case { 0.5f, 6.5 } })
    {
        RainRig rig (48000.0, 3);
        rig.holdIntensity (c.intensity);
        rig.rain->registerBase = 0.5f;
        rig.run (48000 * 60);
        const auto ons = std::count_if (rig.events.begin(), rig.events.end(), [] (const Event& e) { return e.on; });
        EXPECT_NEAR ((double) ons / 60.0, c.expected, 4.0 * std::sqrt (c.expected / 60.0)) << c.intensity;
    }
}

TEST (WorldRain, BigDropPitchFollowsRegisterAndPlopPitch)
{
    struct Case { float registerBase, plopPitch, power, hz; };
    const Case cases[] = {
        { 0.5f, 0.0f, 0.0f, 190.0f },          // the middle register is the reference
        { 0.5f, 0.0f, 1.0f, 460.0f },          // the plop range spans 190..460 Hz
        { 0.5f, 1.0f, 0.0f, 380.0f },          // plop pitch shifts by octaves
        { 0.5f, -1.0f, 0.5f, 95.0f * 0.5f * std::sqrt (2.4210527f) * 2.0f },
        { 1.0f, 0.0f, 0.0f, 190.0f * 6200.0f / 2839.0142f },
        { 0.0f, -1.0f, 0.0f, 95.0f },          // never below 95 Hz
    };
    for (const auto& c : cases)
    {
        RainRig rig;
        rig.rain->registerBase = c.registerBase;
        rig.rain->plopPitch = c.plopPitch;
        Rain::Drop d;
        float pn, an;
        int note, vel, dur;
        rig.rain->buildDrop (d, true, c.power, 0.5f, pn, an, note, vel, dur);
        EXPECT_NEAR (frequencyOf (d, 48000.0f), c.hz, c.hz * 1e-3f) << c.registerBase << " " << c.plopPitch << " " << c.power;
        EXPECT_EQ (note, rig.rain->lens.snapMidi (c.hz));
    }
}

// Per-world shaping of one drop: light (a high small drop), heavy (a small drop
// below about 773 Hz) and big.
TEST (WorldRain, BuildDropShapesEachWorld)
{
    enum Kind { light, heavy, big };
    struct Case
    {
        int world;
        Kind kind;
        bool resonant;
        float drive;
        float timeFactor;     // B / o
        float glideOctaves;   // over 3B seconds
        float resonatorAt;    // in units of the drop frequency (0: none)
        float damping;        // r = exp (-damping * pi * x / rate) at x = resonator frequency
        bool overtone;
    };
    const float rate = 48000.0f;
    const Case cases[] = {
        { 0, light, false, 7.0f, 1.0f, 0.0f, 0.0f, 0.0f, false },
        { 0, heavy, false, 7.0f, 1.0f, 0.0f, 0.0f, 0.0f, false },
        { 0, big, false, 7.0f, 1.0f, 0.0f, 0.0f, 0.0f, false },
        { 1, light, false, 7.0f, 1.7f, 0.45f, 0.0f, 0.0f, false },
        { 1, heavy, false, 7.0f, 1.7f, 0.25f, 0.0f, 0.0f, false },
        { 1, big, false, 7.0f, 1.7f, 0.25f, 0.0f, 0.0f, false },
        { 2, light, false, 7.0f, 0.8f, 0.12f, 0.0f, 0.0f, false },
        { 2, big, false, 7.0f, 0.8f, 0.12f, 0.0f, 0.0f, false },
        { 3, light, true, 7.0f, 0.25f, 0.0f, 1.0f, 0.55f, false },
        { 3, heavy, true, 7.0f, 0.6f, 0.0f, 1.0f, 0.3f, false },
        { 3, big, true, 7.0f, 0.6f, 0.0f, 1.0f, 0.3f, false },
        { 4, light, false, 7.0f, 1.4f, 0.0f, 0.0f, 0.0f, true },
        { 4, heavy, true, 4.0f, 0.8f, 0.0f, 0.5f, 0.9f, false },
        { 4, big, true, 4.0f, 0.8f, 0.0f, 0.5f, 0.9f, false },
        { 5, light, false, 7.0f, 0.7f, -1.2f, 0.0f, 0.0f, false },
        { 5, heavy, true, 4.2f, 0.3f, 0.0f, 2.0f, 2.0f, false },
        { 5, big, true, 4.2f, 0.3f, 0.0f, 2.0f, 2.0f, false },
    };

    for (const auto& c : cases)
    {
        RainRig rig (rate, 21, c.world);
        auto& r = *rig.rain;
        const bool isBig = c.kind == big;
        const float power = c.kind == light ? 0.5f : (c.kind == heavy ? -1.0f : 0.3f);
        const float strength = 0.8f;

        halc::Rng probe = r.rng;
        const float u = probe.uniform();
        const float e = probe.uniform();
        const float o = c.kind == light ? 0.006f + 0.029f * u : 0.035f + 0.055f * u;
        const float k = c.kind == light ? 1.0f : 1.4f;

        Rain::Drop d;
        float pitchNorm, ampNorm;
        int note, velocity, duration;
        const float length = r.buildDrop (d, isBig, power, strength, pitchNorm, ampNorm, note, velocity, duration);
        const auto where = ::testing::Message() << "world " << c.world << " kind " << c.kind;

        // two draws: the length, then the pan (the strength was given)
        EXPECT_EQ (r.rng.s0, probe.s0) << where;
        EXPECT_EQ (r.rng.s1, probe.s1) << where;

        const float f = frequencyOf (d, rate);
        EXPECT_EQ (d.resonant, c.resonant) << where;
        EXPECT_EQ (d.drive, c.drive) << where;
        const float B = -1.0f / (rate * std::log (d.decay));
        EXPECT_NEAR (B, c.timeFactor * o, 2e-3f * B) << where;
        if (c.glideOctaves == 0.0f)
        {
            EXPECT_EQ (d.glide, 1.0f) << where;
        }
        else
        {
            EXPECT_NEAR (std::log2 ((double) d.glide) * 3.0 * B * rate, c.glideOctaves, 2e-2) << where;
        }
        if (c.resonatorAt > 0.0f)
        {
            const float x = std::min (c.resonatorAt * f, 0.4f * rate);
            const float radius = std::exp (-c.damping * 3.1415927f * x / rate);
            EXPECT_NEAR (1.0f - d.resGain, radius, 1e-4f) << where;
            EXPECT_NEAR (d.a2, radius * radius, 1e-4f) << where;
            EXPECT_NEAR (d.a1, 2.0f * radius * std::cos (6.2831853f * x / rate), 1e-4f) << where;
        }
        EXPECT_NEAR (d.amp, k * strength * 0.3f, 1e-6f) << where;
        EXPECT_NEAR (d.overtoneAmp, c.overtone ? 0.35f * d.amp : 0.0f, 1e-6f) << where;
        if (c.overtone)
        {
            EXPECT_NEAR (d.overtoneInc, 2.76f * d.phaseInc, 1e-5f) << where;
        }
        EXPECT_NEAR (d.panL, std::sqrt (1.0f - e), 1e-6f) << where;
        EXPECT_NEAR (d.panR, std::sqrt (e), 1e-6f) << where;

        // the note is the unsnapped frequency's scale key, lasting three base times
        EXPECT_TRUE (r.lens.inScale (note)) << where;
        EXPECT_EQ (duration, (int) (3.0f * o * rate)) << where;
        EXPECT_NEAR (length, 3.0f * o * rate, 1.0f) << where;
        EXPECT_EQ (velocity, (int) (d.amp * 90.0f / 0.3f + 30.0f)) << where;
        EXPECT_NEAR (ampNorm, k * strength, 1e-6f) << where;
        EXPECT_NEAR (pitchNorm, std::clamp (std::log (f / 95.0f) / 4.1784277f, 0.0f, 1.0f), 1e-4f) << where;
    }
}

TEST (WorldRain, CaveRingsDropsOnTheLensOthersDoNot)
{
    Lens major;
    major.root = 0;
    major.mask = 0x0AB5;
    for (int world : { 0, 2 })
    {
        RainRig rig (48000.0, 5, world);
        rig.rain->lens = major;
        for (float power : { -1.2f, -0.4f, 0.0f, 0.37f, 0.81f })
        {
            Rain::Drop d;
            float pn, an;
            int note, vel, dur;
            rig.rain->buildDrop (d, false, power, 0.5f, pn, an, note, vel, dur);
            const double f0 = 1300.0 * std::pow (4.769231, (double) power);
            EXPECT_EQ (note, major.snapMidi (f0));
            EXPECT_TRUE (major.inScale (note));
            const double expected = world == 2 ? major.keyHz (note) : f0;
            EXPECT_NEAR (frequencyOf (d, 48000.0f), expected, expected * 1e-4) << world << " " << power;
        }
    }
}

TEST (WorldRain, RandomStrengthTakesOneMoreDraw)
{
    RainRig rig;
    halc::Rng probe = rig.rain->rng;
    probe.uniform();
    const float s = probe.uniform();
    probe.uniform();
    Rain::Drop d;
    float pn, an;
    int note, vel, dur;
    rig.rain->buildDrop (d, false, 0.5f, -1.0f, pn, an, note, vel, dur);
    EXPECT_NEAR (d.amp, (0.25f + 0.75f * s) * 0.3f, 1e-6f);
    EXPECT_EQ (rig.rain->rng.s0, probe.s0);
    EXPECT_EQ (rig.rain->rng.s1, probe.s1);
}

TEST (WorldRain, NotesAreSnappedWithNoteOffAfterNoteOnAndLoudDropsClamped)
{
    RainRig rig (48000.0, 9);
    Lens pentatonic;
    pentatonic.root = 2;
    pentatonic.mask = 0x0295; // 0 2 4 7 9
    rig.rain->lens = pentatonic;
    rig.holdIntensity (1.0f);
    rig.rain->plopShare = 0.3f;
    rig.run (48000 * 20);

    std::vector<Event> ons, offs;
    for (const auto& e : rig.events)
    {
        EXPECT_EQ (e.channel, 2);
        (e.on ? ons : offs).push_back (e);
    }
    ASSERT_GT (ons.size(), 300u);
    EXPECT_EQ (ons.size(), offs.size());
    int loud = 0;
    for (const auto& e : ons)
    {
        EXPECT_TRUE (pentatonic.inScale (e.note)) << e.note;
        EXPECT_GE (e.velocity, 1);
        EXPECT_LE (e.velocity, 127);
        loud += e.velocity == 127 ? 1 : 0;
    }
    EXPECT_GT (loud, 0); // strong big drops compute velocities above 127

    // every note-on has a later note-off of the same key
    std::vector<Event> pending = offs;
    for (const auto& on : ons)
    {
        auto it = std::find_if (pending.begin(), pending.end(), [&] (const Event& off) { return off.note == on.note && off.time > on.time; });
        ASSERT_NE (it, pending.end());
        pending.erase (it);
    }

    // a big drop at full strength: 0.42 * 300 + 30 = 156, clamped by the queue
    RainRig one;
    one.dry();
    Rain::Drop d;
    float pn, an;
    int note, vel, dur;
    one.rain->buildDrop (d, true, 0.5f, 1.0f, pn, an, note, vel, dur);
    EXPECT_EQ (vel, 156);
    one.rain->spawnAt (true, 0.5f, 1.0f, true);
    one.run (1);
    ASSERT_FALSE (one.events.empty());
    EXPECT_EQ (one.events[0].velocity, 127);
}

TEST (WorldRain, QuantisedDropsWaitForTheGridLine)
{
    struct Case
    {
        bool quantise;
        double gridBeats, beatPos, refSample;
        bool immediate;
        int64_t spawnAt;
        int64_t sounds;
    };
    const Case cases[] = {
        { true, 1.0, 0.0, 0.0, false, 48000, 48000 },      // exactly on a line: at once
        { true, 1.0, 0.0, 0.0, false, 48001, 72000 },      // just after: almost a full step
        { true, 1.0, 0.0, 0.0, false, 71999, 72000 },      // one sample before a line
        { true, 0.25, 0.0, 0.0, false, 48001, 54000 },     // sixteenths
        { true, 1.0, 0.5, 1000.0, false, 48001, 61000 },   // the transport stands half a beat in at 1000
        { false, 1.0, 0.0, 0.0, false, 48001, 48001 },     // grid off
        { true, 1.0, 0.0, 0.0, true, 48001, 48001 },       // a poke ignores the grid
        { true, 0.0, 0.0, 0.0, false, 48001, 48001 },      // a degenerate grid does not park
    };

    for (const auto& c : cases)
    {
        RainRig rig;
        rig.dry();
        if (c.quantise)
            rig.gridEveryBeat (c.gridBeats, c.beatPos, c.refSample);
        rig.base = c.spawnAt - 100;
        rig.run (100);
        rig.rain->chunkBase = c.spawnAt - 3;
        rig.rain->sampleOffset = 3;
        rig.queue->chunkBase = c.spawnAt - 3;
        rig.rain->spawnAt (false, 0.3f, 0.7f, c.immediate);
        drain (*rig.queue, rig.events);

        const bool parked = c.sounds != c.spawnAt;
        EXPECT_EQ (rig.rain->pendingCount, parked ? 1 : 0) << c.spawnAt;
        // a parked drop pushes no note until it sounds
        EXPECT_EQ (rig.events.empty(), parked) << c.spawnAt;

        rig.base = c.spawnAt;
        rig.run (c.sounds - c.spawnAt + 2000, { 999, 1, 64 });
        ASSERT_EQ (rig.events.size(), 2u) << c.spawnAt;
        EXPECT_TRUE (rig.events[0].on);
        EXPECT_EQ (rig.events[0].time, c.sounds) << c.spawnAt;
        EXPECT_EQ (rig.rain->pendingCount, 0);
        // the sound starts on the sample of its note (index 100 is world sample spawnAt)
        const auto first = std::find_if (rig.left.begin(), rig.left.end(), [] (float x) { return x != 0.0f; });
        ASSERT_NE (first, rig.left.end());
        EXPECT_EQ (c.spawnAt + (first - rig.left.begin()) - 100, c.sounds);
    }
}

TEST (WorldRain, CapacitiesDropTheNewcomer)
{
    // a 49th voice
    {
        RainRig rig;
        rig.dry();
        for (int i = 0; i < 48; ++i)
            rig.rain->spawnAt (true, 0.5f, 0.5f, true);
        const halc::Rng before = rig.rain->rng;
        rig.rain->spawnAt (true, 0.5f, 0.5f, true);
        EXPECT_EQ (rig.rain->rng.s0, before.s0); // nothing built, nothing drawn
        drain (*rig.queue, rig.events);
        EXPECT_EQ (rig.events.size(), 96u);
        EXPECT_EQ (rig.rain->splashCount, 6);
    }
    // a 33rd waiting drop
    {
        RainRig rig;
        rig.dry();
        rig.gridEveryBeat();
        rig.rain->chunkBase = 1;
        for (int i = 0; i < 33; ++i)
            rig.rain->spawnAt (false, 0.5f, 0.5f, false);
        EXPECT_EQ (rig.rain->pendingCount, 32);
    }
    // a drop released while every voice rings is lost with its splash and note
    {
        RainRig rig;
        rig.dry();
        rig.gridEveryBeat();
        rig.base = 1;
        rig.rain->chunkBase = 1;
        rig.rain->spawnAt (false, 0.5f, 0.5f, false);
        for (int v = 0; v < Rain::numVoices; ++v)
        {
            auto& d = rig.rain->drops[v];
            d = Rain::Drop {};
            d.env = 1.0f;
            d.decay = 1.0f; // rings for ever, silently
            rig.rain->setSounding (v, true);
        }
        rig.run (30000);
        EXPECT_EQ (rig.rain->pendingCount, 0);
        EXPECT_EQ (rig.rain->splashCount, 0);
        EXPECT_TRUE (rig.events.empty());
    }
}

TEST (WorldRain, SinePhaseStaysWrapped)
{
    // A drop that rings for half a minute (and one whose increment exceeds a
    // turn per sample) keeps its phases in one turn and its sines clean.
    for (float inc : { 2.5f, 0.05f, 40.0f })
    {
        RainRig rig (48000.0, 11, 4); // a world without the body filter
        rig.dry();
        auto& sine = rig.rain->drops[0];
        sine = Rain::Drop {};
        sine.phaseInc = inc;
        sine.env = 1.0f;
        sine.decay = 1.0f;
        sine.amp = 1.0f;
        sine.panL = 1.0f;
        auto& over = rig.rain->drops[1]; // only its overtone sounds, on the right
        over = sine;
        over.amp = 0.0f;
        over.panL = 0.0f;
        over.panR = 1.0f;
        over.overtoneInc = 1.5f * inc;
        over.overtoneAmp = 1.0f;
        rig.rain->setSounding (0, true);
        rig.rain->setSounding (1, true);
        rig.run (48000 * 30);
        for (const auto* d : { &sine, &over })
        {
            EXPECT_GE (d->phase, 0.0f);
            EXPECT_LT (d->phase, 6.2831855f);
            EXPECT_GE (d->overtonePhase, 0.0f);
            EXPECT_LT (d->overtonePhase, 6.2831855f);
        }
        ASSERT_TRUE (allFinite (rig.left, 1.0001f) && allFinite (rig.right, 1.0001f));
        float peakL = 0.0f, peakR = 0.0f;
        for (size_t i = rig.left.size() - 4800; i < rig.left.size(); ++i)
        {
            peakL = std::max (peakL, std::abs (rig.left[i]));
            peakR = std::max (peakR, std::abs (rig.right[i]));
        }
        EXPECT_GT (peakL, 0.99f) << inc;
        EXPECT_GT (peakR, 0.99f) << inc;
    }
}

TEST (WorldRain, LightningDependsOnIntensityAndStorm)
{
    struct Case
    {
        float storm, intensity;
        bool strikes;
        float minDistance;
        float timerScale;
    };
    const Case cases[] = {
        { 0.0f, 0.40f, false, 0.0f, 1.0f },
        { 0.0f, 0.47f, false, 0.0f, 1.0f },
        { 0.0f, 1.0f, true, 0.0f, 1.0f },
        { 1.0f, 0.2f, true, 0.55f, 0.28f },   // light rain in a storm strikes far away
        { 0.5f, 0.3f, true, 0.55f, 0.64f },
        { 1.0f, 1.0f, true, 0.0f, 0.28f },
    };
    for (const auto& c : cases)
    {
        RainRig rig (48000.0, 31);
        auto& r = *rig.rain;
        rig.holdIntensity (c.intensity);
        r.storm = c.storm;
        int strikes = 0;
        const int ticks = (int) (600.0 * 48000.0 / 64.0); // ten minutes
        for (int t = 0; t < ticks; ++t)
        {
            r.controlTick();
            if (r.strikeCount == 0)
                continue;
            ++strikes;
            EXPECT_GE (r.strikeQueue[0], c.minDistance);
            EXPECT_LT (r.strikeQueue[0], 1.0f);
            EXPECT_GE (r.strikeTimer, 7.0f * c.timerScale - 1e-4f);
            EXPECT_LE (r.strikeTimer, 14.0f * c.timerScale + 1e-4f);
            r.strikeCount = 0; // the world drains it
        }
        if (c.strikes)
        {
            // the fastest possible is one per 7 * scale seconds, plus the chance wait
            EXPECT_GT (strikes, 5) << c.storm << " " << c.intensity;
            EXPECT_LE (strikes, (int) (600.0f / (7.0f * c.timerScale)) + 1);
        }
        else
        {
            EXPECT_EQ (strikes, 0) << c.storm << " " << c.intensity;
        }
    }
}

TEST (WorldRain, AtMostFourStrikesWaitAndEachPushRestartsTheTimer)
{
    RainRig rig;
    auto& r = *rig.rain;
    r.storm = 1.0f;
    const float pushed[] = { -0.5f, 0.25f, 2.0f, std::nanf (""), 0.7f };
    for (float d : pushed)
    {
        halc::Rng probe = r.rng;
        const float v = probe.uniform();
        r.pushStrike (d);
        EXPECT_FLOAT_EQ (r.strikeTimer, (7.0f + 7.0f * v) * 0.28f);
    }
    ASSERT_EQ (r.strikeCount, 4);
    EXPECT_EQ (r.strikeQueue[0], 0.0f);
    EXPECT_EQ (r.strikeQueue[1], 0.25f);
    EXPECT_EQ (r.strikeQueue[2], 1.0f);
    EXPECT_EQ (r.strikeQueue[3], 0.0f);
}

TEST (WorldRain, WorldDrainsStrikesIntoTheThunder)
{
    auto w = std::make_unique<World>();
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);
    w->rain.pushStrike (0.3f);
    w->rain.pushStrike (0.6f);
    w->generateChunk (w->chunkLimit (64));
    EXPECT_EQ (w->rain.strikeCount, 0);
    EXPECT_FLOAT_EQ (w->wind.thunder.strikeDistance, 0.6f); // the last strike rules
}

TEST (WorldRain, BodyFollowsTheLensRoot)
{
    struct Case { int root; uint16_t mask; double hz; };
    const Case cases[] = {
        { 9, 0x5AD, 440.0 * std::pow (2.0, (9 + 48 - 69) / 12.0) },   // A minor: key 57
        { 0, 0x0AB5, 440.0 * std::pow (2.0, (48 - 69) / 12.0) },      // C major: key 48
        { 4, 0x0AB4, 440.0 * std::pow (2.0, (4 + 50 - 69) / 12.0) },  // lowest step 2 above the root
        { 7, 0, 440.0 * std::pow (2.0, (7 + 48 - 69) / 12.0) },       // all twelve
    };
    for (const auto& c : cases)
    {
        RainRig rig;
        rig.rain->lens.root = c.root;
        rig.rain->lens.mask = c.mask;
        rig.rain->retuneBody();
        EXPECT_NEAR (rig.rain->body.getCutoffFrequency(), c.hz, 1e-3 * c.hz) << c.root;
        EXPECT_FLOAT_EQ (rig.rain->body.getResonance(), 0.82f);
    }

    // microtonal: the root degree nearest key 48 + root, moved into the scale
    RainRig rig;
    Lens l;
    l.micro = true;
    l.root = 0;
    l.degreeCount = 24;
    l.refKey = 69;
    l.refHz = 440.0;
    for (int j = 0; j < 24; ++j)
        l.cents[j] = 50.0 * j;
    l.rootDegree = 1;
    l.degreeMask = 0x8; // degree 3 only
    rig.rain->lens = l;
    rig.rain->retuneBody();
    // C3 is 42 quarter tones below A4, key 27; the nearest key of root degree 1
    // is 22 (46 is farther), moved up into the scale: key 24
    EXPECT_NEAR (rig.rain->body.getCutoffFrequency(), l.keyHz (24), 1e-3 * l.keyHz (24));

    // a tuning that puts the root far above Nyquist keeps the filter usable
    rig.rain->lens = sparseWideLens();
    rig.rain->lens.refHz = 30000.0;
    rig.rain->retuneBody();
    EXPECT_LE (rig.rain->body.getCutoffFrequency(), 0.45f * 48000.0f);
}

// The rain does not depend on how a span is cut into chunks, also with drops
// parked across chunk ends.
TEST (WorldRain, SplitInvariant)
{
    auto make = [] {
        auto rig = std::make_unique<RainRig> (48000.0, 17, 0);
        rig->rain->cellOffset = 0.3f;
        rig->rain->swing = 2.0f;
        rig->rain->plopShare = 0.4f;
        rig->gridEveryBeat (0.25);
        return rig;
    };
    for (int world = 0; world < 6; ++world)
    {
        auto a = make(), b = make(), c = make();
        for (auto* r : { a.get(), b.get(), c.get() })
            setWorld (*r->rain, world);
        a->run (48000 * 5, { 1024 });
        b->run (48000 * 5, { 37 });
        c->run (48000 * 5, { 1, 4096, 500, 63, 64, 65 });
        EXPECT_TRUE (a->left == b->left && a->right == b->right) << world;
        EXPECT_TRUE (a->left == c->left && a->right == c->right) << world;
        EXPECT_TRUE (a->events == b->events) << world;
        EXPECT_TRUE (a->events == c->events) << world;
        EXPECT_GT (a->events.size(), 50u);
    }

    // and inside the world, stem 1 with its notes
    auto render = [] (int maxChunk) {
        auto w = std::make_unique<World>();
        w->seedRequest.store (5);
        w->controls.grid.quantise = true;
        w->controls.grid.gridBeats = 0.5;
        w->prepare (48000.0, 512, w->controls, nullptr);
        std::vector<float> left, right;
        std::vector<Event> events;
        drain (w->events, events, { 2 });
        for (int64_t todo = 48000 * 4; todo > 0;)
        {
            const int n = w->chunkLimit (std::min<int64_t> (todo, maxChunk));
            w->generateChunk (n);
            const auto l = justWritten (*w, 1, n);
            const auto r = justWritten (*w, 6, n);
            left.insert (left.end(), l.begin(), l.end());
            right.insert (right.end(), r.begin(), r.end());
            drain (w->events, events, { 2 });
            todo -= n;
        }
        return std::make_tuple (left, right, events);
    };
    const auto whole = render (1024);
    const auto cut = render (37);
    EXPECT_TRUE (std::get<0> (whole) == std::get<0> (cut));
    EXPECT_TRUE (std::get<1> (whole) == std::get<1> (cut));
    EXPECT_TRUE (std::get<2> (whole) == std::get<2> (cut));
    EXPECT_GT (std::get<2> (whole).size(), 10u);
}

TEST (WorldRain, FiniteUnderExtremeInputsAtEveryRate)
{
    enum LensKind { plain, wide, broken };
    struct Inputs { float cellOffset, swing, storm, registerBase, plopShare, plopPitch; LensKind lens; };
    const Inputs sets[] = {
        { 0.3f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, plain },
        { 0.3f, 4.0f, 1.0f, 0.0f, 0.0f, -1.0f, plain },
        { 0.3f, 4.0f, 0.0f, 0.0f, 1.0f, -1.0f, wide },
        { 0.3f, 0.25f, 1.0f, 1.0f, 0.5f, 1.0f, wide },
        { 0.3f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f, broken }, // a tuning holding NaN
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int world = 0; world < 6; ++world)
            for (const auto& s : sets)
            {
                RainRig rig (rate, 23, world);
                auto& r = *rig.rain;
                r.cellOffset = s.cellOffset;
                r.swing = s.swing;
                r.storm = s.storm;
                r.registerBase = s.registerBase;
                r.plopShare = s.plopShare;
                r.plopPitch = s.plopPitch;
                r.cloud.set (2.0f, 1e30f, 0.0f); // pouring
                if (s.lens != plain)
                    r.lens = sparseWideLens();
                if (s.lens == broken)
                    r.lens.refHz = std::nan ("");
                r.retuneBody();
                rig.run ((int64_t) (rate * 3));
                EXPECT_TRUE (allFinite (rig.left, 20.0f) && allFinite (rig.right, 20.0f))
                    << rate << " world " << world << " lens " << s.lens;
                EXPECT_GT (rig.events.size(), 100u);
            }
}

// Golden hashes of stem 1 and the rain's notes from a fresh world, per world.
// A changed hash is a changed rain.
TEST (WorldRain, GoldenStemAndNotes)
{
    const uint64_t golden[6] = { 0xf67bc096d4128f72ull, 0x9960d56a2be4052aull, 0x6cbcac83ff40b282ull,
                                0x7a022b4f8e1958a2ull, 0x5765762b64203d9full, 0xe03a4d9d118a82a0ull };
    for (int world = 0; world < 6; ++world)
    {
        auto w = std::make_unique<World>();
        w->seedRequest.store (3);
        w->requestedWorld.store (world);
        w->prepare (48000.0, 512, halc::Controls {}, nullptr);
        std::vector<Event> events;
        drain (w->events, events, { 2 });
        const auto start = w->reseedSample.load();
        for (int64_t left = 48000 * 5; left > 0;)
        {
            const int n = w->chunkLimit (left);
            w->generateChunk (n);
            drain (w->events, events, { 2 });
            left -= n;
        }
        const auto end = (int64_t) w->renderedSamples.load();
        const auto& ring = w->rings[1];
        uint64_t h = kFnvOffset;
        float peak = 0.0f;
        for (int64_t t = start; t < end; ++t)
        {
            const float lr[2] = { ring.left[(size_t) (t & ring.mask)], ring.right[(size_t) (t & ring.mask)] };
            ASSERT_TRUE (std::isfinite (lr[0]) && std::isfinite (lr[1]));
            peak = std::max ({ peak, std::abs (lr[0]), std::abs (lr[1]) });
            h = fnv (h, lr, sizeof lr);
        }
        h = hashEvents (h, events);
        EXPECT_GT (events.size(), 20u) << world;
        EXPECT_GT (peak, 0.05f) << world;
        EXPECT_LT (peak, 4.0f) << world;
        EXPECT_EQ (h, golden[world]) << "world " << world << " hash 0x" << std::hex << h;
    }
}

// Only sounding drops are rendered, and which those are is the sounding set
// as it stands at every render: a drop switched off between renders stays
// where it was, one switched on rings from the next render, and with every
// voice off the stem is silent (in the deep, which has no body to ring on).
// A voice switched off is the first a falling drop takes.
TEST (WorldRain, SoundingSetChangedBetweenRendersIsHeeded)
{
    RainRig rig (48000.0, 11, 1);
    rig.dry();
    rig.rain->spawnAt (false, 0.2f, 1.0f, true);
    rig.rain->spawnAt (false, 0.4f, 1.0f, true);
    ASSERT_TRUE (rig.rain->sounds (0) && rig.rain->sounds (1));
    ASSERT_FALSE (rig.rain->sounds (2));
    rig.run (100);

    rig.rain->setSounding (0, false);
    const float phase0 = rig.rain->drops[0].phase;
    const float phase1 = rig.rain->drops[1].phase;
    rig.run (10, { 3 });
    EXPECT_EQ (rig.rain->drops[0].phase, phase0);
    EXPECT_NE (rig.rain->drops[1].phase, phase1);

    rig.rain->setSounding (0, true);
    rig.run (1);
    EXPECT_NE (rig.rain->drops[0].phase, phase0);

    for (int v = 0; v < Rain::numVoices; ++v)
        rig.rain->setSounding (v, false);
    rig.left.clear();
    rig.right.clear();
    rig.run (64);
    EXPECT_TRUE (std::all_of (rig.left.begin(), rig.left.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (rig.right.begin(), rig.right.end(), [] (float x) { return x == 0.0f; }));

    rig.rain->setSounding (1, true);
    rig.rain->spawnAt (false, 0.3f, 1.0f, true);
    EXPECT_TRUE (rig.rain->sounds (0));
    EXPECT_FALSE (rig.rain->sounds (2));
}
