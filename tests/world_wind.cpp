#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::Lens;
using halc::Wind;

namespace
{
constexpr const char* kWorlds[6] = { "meadow", "deep", "cave", "hearth", "ice", "radio" };

// A wind voiced for a world and prepared (which voices its thunder too); on
// the heap, it is large.
std::unique_ptr<Wind> makeWind (int world, uint64_t seed = 1, double rate = 48000.0)
{
    auto w = std::make_unique<Wind>();
    setWorld (*w, world);
    w->prepare (rate, seed);
    return w;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Renders `total` samples in calls of the given sizes, cycled (0 is allowed).
Stereo render (Wind& w, int total, std::initializer_list<int> sizes = { 512 })
{
    Stereo out { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    const std::vector<int> steps (sizes);
    size_t k = 0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (steps[k++ % steps.size()], total - done);
        w.process (out.left.data() + done, out.right.data() + done, n, 1.0f);
        done += n;
    }
    return out;
}

uint64_t hashStereo (const Stereo& s)
{
    uint64_t h = kFnvOffset;
    h = fnv (h, s.left.data(), s.left.size() * sizeof (float));
    return fnv (h, s.right.data(), s.right.size() * sizeof (float));
}

bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.left.size(); ++i)
        if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
            return false;
    return true;
}

float peak (const Stereo& s)
{
    float p = 0.0f;
    for (size_t i = 0; i < s.left.size(); ++i)
        p = std::max ({ p, std::abs (s.left[i]), std::abs (s.right[i]) });
    return p;
}

// n equal degrees per period from refKey 60 at middle C.
Lens equalMicro (int n, double period, uint64_t degreeMask, int rootDegree)
{
    Lens l = microLens (n, 60, 261.6255653, period, degreeMask, rootDegree);
    l.root = 0;
    return l;
}

// A wide, sparse tuning whose upper drone note lies far above any Nyquist.
Lens wideSparse()
{
    Lens l = equalMicro (3, 4800.0, 1ull << 2, 0);
    return l;
}

double semis (double key) { return 440.0 * std::pow (2.0, (key - 69.0) / 12.0); }
} // namespace

// The control tick counts down across calls, so cutting a span into calls of
// any size (also empty ones) gives the same samples.
TEST (WorldWind, SplitIntoCallsGivesTheSameSamples)
{
    for (int world = 0; world < 6; ++world)
    {
        auto a = makeWind (world, 9);
        auto b = makeWind (world, 9);
        for (Wind* w : { a.get(), b.get() })
        {
            w->pressure = 0.7f;
            w->pendingGustDelay = 0.05f;
            w->lean = 0.5f;
            w->storm = 0.6f;
            w->bright = 0.9f;
            w->startSweep (0.4f);
        }
        const Stereo one = render (*a, 30000, { 30000 });
        const Stereo many = render (*b, 30000, { 1, 0, 31, 32, 33, 7, 500, 0, 1024 });
        EXPECT_EQ (0, std::memcmp (one.left.data(), many.left.data(), one.left.size() * sizeof (float))) << kWorlds[world];
        EXPECT_EQ (0, std::memcmp (one.right.data(), many.right.data(), one.right.size() * sizeof (float))) << kWorlds[world];
        EXPECT_EQ (a->controlCountdown, b->controlCountdown);
        EXPECT_EQ (a->level, b->level);
    }
}

// Whatever the inputs, every world at every common rate stays finite and
// keeps its level and cut in range; the wide tuning pushes the drone past
// Nyquist, where its centre is capped.
TEST (WorldWind, ExtremeInputsStayFiniteAndInRange)
{
    struct Inputs
    {
        const char* name;
        float levelOffset, lean, pressure, storm, bright, vowel, howlThreshold, gustScale, rainfall, speed, held;
        bool strike;
    };
    const Inputs sets[] = {
        { "floor", -10.0f, -1.0f, 0.0f, 0.0f, 0.0f, -0.11f, 0.8997f, 0.25f, 0.0f, 0.25f, -1.0f, false },
        { "ceiling", 10.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.39f, 0.2997f, 4.0f, 1.0f, 4.0f, -1.0f, true },
        { "held high", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.39f, 0.2997f, 4.0f, 1.0f, 4.0f, 5.0f, true },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int world = 0; world < 6; ++world)
            for (const auto& in : sets)
            {
                auto w = makeWind (world, 4, rate);
                w->lens = wideSparse();
                w->lensDirty = true;
                w->levelOffset = in.levelOffset;
                w->lean = in.lean;
                w->pressure = in.pressure;
                w->storm = in.storm;
                w->bright = in.bright;
                w->vowel = in.vowel;
                w->howlThreshold = in.howlThreshold;
                w->gustScale = in.gustScale;
                w->rainfall = in.rainfall;
                w->speed = in.speed;
                w->heldLevel = in.held;
                w->pendingGustDelay = 0.2f;
                w->pendingGustStrength = 5.0f;
                if (in.strike)
                {
                    w->thunder.strike (0.0f);
                    for (float p : { -1.0f, 2.0f, 0.5f, 0.0f })
                        w->startSweep (p);
                }

                const int chunk = 512;
                std::vector<float> l (chunk), r (chunk);
                bool finite = true;
                for (int done = 0; done < (int) rate; done += chunk)
                {
                    std::fill (l.begin(), l.end(), 0.0f);
                    std::fill (r.begin(), r.end(), 0.0f);
                    w->process (l.data(), r.data(), chunk, 1.0f);
                    for (int i = 0; i < chunk; ++i)
                        finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
                    ASSERT_GE (w->level, 0.02f);
                    ASSERT_LE (w->level, 0.9f);
                    ASSERT_GE (w->cut, 0.0f);
                    ASSERT_LE (w->cut, 1.0f);
                }
                EXPECT_TRUE (finite) << kWorlds[world] << " " << in.name << " at " << rate;
                EXPECT_LE (w->droneUpper.getCutoffFrequency(), (float) (0.45 * rate));
            }
}

TEST (WorldWind, NoRustleWithoutBrightness)
{
    for (float bright : { 0.0f, 1.0f })
    {
        auto w = makeWind (0, 3);
        w->bright = bright;
        w->pressure = 1.0f; // plenty of air
        int started = 0;
        std::vector<float> l (64), r (64);
        for (int k = 0; k < 48000 * 4 / 64; ++k)
        {
            w->process (l.data(), r.data(), 64, 1.0f);
            for (const auto& g : w->rustles)
                started += g.remaining > 0 ? 1 : 0;
        }
        if (bright == 0.0f)
        {
            EXPECT_EQ (started, 0);
        }
        else
        {
            EXPECT_GT (started, 0);
        }
    }
}

// The rumble needs a storm, except in the deep, where it always uses at
// least a storm of 0.4.
TEST (WorldWind, RumbleNeedsAStormExceptInTheDeep)
{
    struct Case { int world; float storm; bool rumbles; };
    const Case cases[] = { { 0, 0.0f, false }, { 2, 0.0f, false }, { 5, 0.0f, false }, { 1, 0.0f, true },
                           { 0, 0.3f, true }, { 1, 1.0f, true } };
    for (const auto& c : cases)
    {
        auto w = makeWind (c.world, 6);
        w->storm = c.storm;
        render (*w, 1);
        EXPECT_EQ (w->rumbleGain > 0.0f, c.rumbles) << kWorlds[c.world] << " storm " << c.storm;
    }

    // In the deep a calm and a storm of 0.4 rumble alike.
    auto calm = makeWind (1, 6);
    auto mild = makeWind (1, 6);
    calm->storm = 0.0f;
    mild->storm = 0.4f;
    render (*calm, 1);
    render (*mild, 1);
    EXPECT_EQ (calm->rumbleGain, mild->rumbleGain);
    EXPECT_EQ (calm->rumbleCoef, mild->rumbleCoef);
}

TEST (WorldWind, QueuedGustReplacesARunningOne)
{
    auto w = makeWind (0, 2);
    w->gustActive = true;
    w->gustTime = 2.0f;
    w->gustAttack = 3.0f;
    w->gustHold = 4.0f;
    w->gustRelease = 5.0f;
    w->gustStrength = 0.5f;
    w->pendingGustDelay = 1.0e-4f;
    w->pendingGustStrength = 0.8f;
    render (*w, 1); // one tick
    const float dt = 32.0f / 48000.0f;
    EXPECT_TRUE (w->gustActive);
    EXPECT_EQ (w->gustAttack, 0.9f);
    EXPECT_EQ (w->gustHold, 2.5f);
    EXPECT_EQ (w->gustRelease, 5.0f);
    EXPECT_EQ (w->gustStrength, 0.8f);
    EXPECT_FLOAT_EQ (w->gustTime, dt);
    EXPECT_LE (w->pendingGustDelay, 0.0f);

    // a queued gust counts down in ticks: 0.1 s is about 150 ticks at 48 kHz
    // (each call of 32 samples runs exactly one tick from here)
    w->pendingGustDelay = 0.1f;
    w->gustTime = 1.0f;
    int ticks = 0;
    while (w->gustTime >= 1.0f && ticks < 1000)
    {
        render (*w, 32);
        ++ticks;
    }
    EXPECT_NEAR (ticks, 150, 1);
    EXPECT_FLOAT_EQ (w->gustTime, dt);
}

// Without a storm a gust starts at a rate of about one per 40 s of calm, and
// a spontaneous gust never starts while another runs.
TEST (WorldWind, SpontaneousGustsAreRareAndNeverOverlap)
{
    const double rate = 4000.0; // the hazard is per second, so a low rate keeps this quick
    auto w = makeWind (0, 12, rate);
    w->thunderOn = false;
    std::vector<float> l (32), r (32);
    int starts = 0;
    int idleTicks = 0;
    const int ticks = (int) (1200.0 * rate / 32);
    for (int k = 0; k < ticks; ++k)
    {
        const bool wasActive = w->gustActive;
        const float before = w->gustTime;
        idleTicks += wasActive ? 0 : 1;
        w->process (l.data(), r.data(), 32, 1.0f);
        if (w->gustActive && (! wasActive || w->gustTime < before))
        {
            ++starts;
            ASSERT_FALSE (wasActive) << "a gust started over a running one at tick " << k;
            EXPECT_GE (w->gustAttack, 1.0f);
            EXPECT_LE (w->gustAttack, 3.5f);
            EXPECT_LE (w->gustStrength, 0.7f * 0.45f);
        }
    }
    const double idleSeconds = idleTicks * 32.0 / rate;
    ASSERT_GT (starts, 5);
    const double perStart = idleSeconds / starts;
    EXPECT_GT (perStart, 25.0);
    EXPECT_LT (perStart, 65.0);
}

// A held level replaces the weather; any negative one leaves the weather in charge.
TEST (WorldWind, HeldLevelTakesOverFromTheWeather)
{
    auto free = makeWind (0, 8);
    const Stereo reference = render (*free, 20000);
    for (float notHeld : { -0.5f, -1.0e-6f })
    {
        auto w = makeWind (0, 8);
        w->heldLevel = notHeld;
        EXPECT_EQ (hashStereo (render (*w, 20000)), hashStereo (reference)) << notHeld;
    }

    auto held = makeWind (0, 8);
    held->heldLevel = 0.0f;
    held->levelOffset = 1.0f; // ignored while held
    std::vector<float> l (32), r (32);
    for (int k = 0; k < 48000 * 5 / 32; ++k)
    {
        held->process (l.data(), r.data(), 32, 1.0f);
        ASSERT_LT (held->level, 0.08f);
    }
}

// The howl is silent at or below its threshold and opens above it.
TEST (WorldWind, HowlOpensOnlyAboveItsThreshold)
{
    for (float threshold : { 0.2997f, 0.6f, 0.8997f })
    {
        auto w = makeWind (4, 21);
        w->howlThreshold = threshold;
        std::vector<float> l (32), r (32);
        int open = 0;
        for (int k = 0; k < 48000 * 20 / 32; ++k)
        {
            w->pressure = (k / 3000) % 2 == 0 ? 1.0f : 0.0f;
            w->process (l.data(), r.data(), 32, 1.0f);
            if (w->level <= threshold)
            {
                ASSERT_EQ (w->howlAmount, 0.0f);
                ASSERT_EQ (w->howlGain, 0.0f);
            }
            else
            {
                open += w->howlGain > 0.0f ? 1 : 0;
            }
        }
        if (threshold < 0.8f)
        {
            EXPECT_GT (open, 0) << threshold;
        }
    }
}

// The drone's two bands sit on the lens: the root (the first scale key from
// the world's register up) and the fourth scale tone above.
TEST (WorldWind, DroneFollowsTheLens)
{
    const Lens aMinorish = twelveToneLens (9, 0x5AD);
    const double sixth = std::pow (2.0, 1.0 / 19.0);
    struct Case
    {
        const char* name;
        Lens lens;
        int world;
        double rootHz, upperHz;
    };
    const Case cases[] = {
        { "default meadow", aMinorish, 0, 440.0, semis (76) },
        { "default hearth", aMinorish, 3, 440.0, semis (76) },
        { "default deep", aMinorish, 1, 110.0, semis (52) },
        { "default cave", aMinorish, 2, 220.0, semis (64) },
        { "default ice", aMinorish, 4, 880.0, semis (88) },
        { "default radio", aMinorish, 5, 880.0, semis (88) },
        { "all twelve", twelveToneLens (0, 0), 0, semis (60), semis (64) },
        // only F and G: the root moves up to F, the upper note four scale tones on
        { "two tones", twelveToneLens (0, 0x0A0), 0, semis (65), semis (89) },
        { "quarter tones", equalMicro (24, 1200.0, 0, 0), 0, 261.6255653, 261.6255653 * std::pow (2.0, 200.0 / 1200.0) },
        // 19 equal: root degree 3 nearest middle C, scale degrees 3, 8 and 14
        { "nineteen sparse", equalMicro (19, 1200.0, (1ull << 3) | (1ull << 8) | (1ull << 14), 3), 0,
          261.6255653 * std::pow (sixth, 3), 261.6255653 * 2.0 * std::pow (sixth, 8) },
        // the wide tuning: root on degree 2 above key 60, the upper note far past Nyquist
        { "wide sparse", wideSparse(), 0, 261.6255653 * std::pow (2.0, 3200.0 / 1200.0), 0.45 * 48000.0 },
    };

    for (const auto& c : cases)
    {
        auto w = makeWind (c.world, 1);
        w->lens = c.lens;
        w->lensDirty = true;
        w->process (nullptr, nullptr, 0, 1.0f);
        EXPECT_NEAR (w->droneRoot.getCutoffFrequency(), c.rootHz, c.rootHz * 2e-6) << c.name;
        EXPECT_NEAR (w->droneUpper.getCutoffFrequency(), c.upperHz, c.upperHz * 2e-6) << c.name;
    }
}

// A lens change retunes at the next call, even one with no samples; the
// world hands a changed lens over and marks it.
TEST (WorldWind, LensChangeRetunesAtTheNextCall)
{
    auto world = std::make_unique<halc::World>();
    world->prepare (48000.0, 512, halc::Controls {}, nullptr);
    EXPECT_NEAR (world->wind.droneRoot.getCutoffFrequency(), 440.0f, 1e-3f);

    world->lens = twelveToneLens (2, 0x0AB5); // D major
    world->generateChunk (world->chunkLimit (64));
    EXPECT_NEAR (world->wind.droneRoot.getCutoffFrequency(), (float) semis (62), 1e-2f);
    // the live wind gets the same lens and retunes when the processor renders it
    EXPECT_TRUE (world->liveWind.lensDirty);
    EXPECT_EQ (world->liveWind.lens, world->lens);

    auto& w = world->wind;
    w.lens = twelveToneLens (7, 0x0AB5);
    w.lensDirty = true;
    w.process (nullptr, nullptr, 0, 1.0f);
    EXPECT_FALSE (w.lensDirty);
    EXPECT_NEAR (w.droneRoot.getCutoffFrequency(), (float) semis (67), 1e-2f);
}

// A strike in the radio world starts a falling sweep that sounds from 0.3 s
// after the strike for 1.6 s; a fourth one restarts the first voice.
TEST (WorldWind, RadioSweeps)
{
    struct Case { float p, amp, pan; };
    const Case cases[] = { { 1.0f, 0.1f, 0.7f }, { 0.0f, 0.2f, 0.3f }, { 0.5f, 0.15f, 0.5f },
                           { -1.0f, 0.2f, 0.0f }, { 2.0f, 0.1f, 1.0f } };
    for (const auto& c : cases)
    {
        auto w = makeWind (5);
        w->startSweep (c.p);
        EXPECT_TRUE (w->sweeps[0].active);
        EXPECT_FLOAT_EQ (w->sweeps[0].amp, c.amp) << c.p;
        EXPECT_NEAR (w->sweeps[0].pan, c.pan, 1e-6f) << c.p;
        EXPECT_EQ (w->sweeps[0].t, -0.3f);
        EXPECT_TRUE (allFinite (render (*w, 96000)));
    }

    auto w = makeWind (5);
    for (float p : { 0.1f, 0.2f, 0.3f })
        w->startSweep (p);
    render (*w, 4800); // 0.1 s on
    w->startSweep (0.9f);
    EXPECT_EQ (w->sweeps[0].t, -0.3f);
    EXPECT_FLOAT_EQ (w->sweeps[0].pan, 0.3f + 0.4f * 0.9f);
    EXPECT_GT (w->sweeps[1].t, -0.3f);

    // The sweep is the only difference between two radio winds.
    auto plain = makeWind (5, 33);
    auto swept = makeWind (5, 33);
    swept->startSweep (1.0f);
    const Stereo a = render (*plain, 120000);
    const Stereo b = render (*swept, 120000);
    int first = -1, last = -1;
    for (int i = 0; i < 120000; ++i)
        if (a.left[(size_t) i] != b.left[(size_t) i] || a.right[(size_t) i] != b.right[(size_t) i])
        {
            if (first < 0)
                first = i;
            last = i;
        }
    // the sweep's clock adds 1 / rate in float, which drifts by a few ms
    EXPECT_NEAR (first, 0.3 * 48000, 240);
    EXPECT_NEAR (last, 1.9 * 48000, 240);
    EXPECT_FALSE (swept->sweeps[0].active);

    // outside radio, process never renders a sweep
    auto meadow = makeWind (0, 33);
    auto meadowSwept = makeWind (0, 33);
    meadowSwept->startSweep (1.0f);
    EXPECT_EQ (hashStereo (render (*meadow, 40000)), hashStereo (render (*meadowSwept, 40000)));
}

// Queued strikes go to the first wind's thunder at the next chunk, with a
// sweep in the radio world only.
TEST (WorldWind, WorldDrainsQueuedStrikes)
{
    for (int world : { 0, 5 })
    {
        auto w = std::make_unique<halc::World>();
        w->requestedWorld.store (world);
        w->prepare (48000.0, 512, halc::Controls {}, nullptr);
        for (auto& s : w->wind.sweeps)
            s.active = false;
        w->rain.strikeQueue[0] = 1.0f;
        w->rain.strikeCount = 1;
        w->generateChunk (w->chunkLimit (1));
        EXPECT_EQ (w->rain.strikeCount, 0);
        EXPECT_EQ (w->wind.thunder.strikeDistance, 1.0f);
        EXPECT_EQ (w->wind.sweeps[0].active, world == 5);
        EXPECT_FALSE (w->liveWind.sweeps[0].active);
        if (world == 5)
        {
            EXPECT_FLOAT_EQ (w->wind.sweeps[0].amp, 0.1f);
            EXPECT_FLOAT_EQ (w->wind.sweeps[0].pan, 0.7f);
        }
    }
}

// The same seed gives the same stem 0 bit for bit, another seed another one.
// A low rate keeps the six pre-rolls quick.
TEST (WorldWind, SameSeedSameStemZero)
{
    auto stemZero = [] (uint64_t seed, int world)
    {
        auto w = std::make_unique<halc::World>();
        w->seedRequest.store (seed);
        w->requestedWorld.store (world);
        w->prepare (16000.0, 512, halc::Controls {}, nullptr);
        w->rain.strikeQueue[0] = 0.1f;
        w->rain.strikeCount = 1;
        for (int64_t left = 16000; left > 0;)
        {
            const int n = w->chunkLimit (std::min<int64_t> (left, 480));
            w->generateChunk (n);
            left -= n;
        }
        const auto& ring = w->rings[0];
        uint64_t h = kFnvOffset;
        h = fnv (h, ring.left.data(), ring.left.size() * sizeof (float));
        return fnv (h, ring.right.data(), ring.right.size() * sizeof (float));
    };

    for (int world = 0; world < 6; ++world)
        EXPECT_EQ (stemZero (5, world), stemZero (5, world)) << kWorlds[world];
    EXPECT_NE (stemZero (5, 0), stemZero (6, 0));
}

// Golden checksums of the wind with a strike (and, on the radio, a sweep) in
// each world, at 48 kHz: a changed behaviour shows here.
TEST (WorldWind, GoldenPerWorld)
{
    const uint64_t golden[6] = { 0x1de45342c050881aull, 0x874482c3e395e2ecull, 0xfe6cf46e987eb717ull,
                                 0xc5c223e8d665bd69ull, 0x795a7638f2bdef6dull, 0xf15f3e50b5d42769ull };
    for (int world = 0; world < 6; ++world)
    {
        auto w = makeWind (world, 2024);
        w->storm = 0.4f;
        w->bright = 0.6f;
        w->vowel = 0.1f;
        w->howlThreshold = 0.45f;
        w->rainfall = 0.5f;
        w->cutOffset = 0.1f;
        w->thunder.strike (0.15f);
        w->startSweep (0.15f);
        const Stereo s = render (*w, 96000, { 700, 1024, 13 });
        ASSERT_TRUE (allFinite (s));
        EXPECT_GT (peak (s), 0.01f) << kWorlds[world];
        EXPECT_LT (peak (s), 4.0f) << kWorlds[world];
        EXPECT_EQ (hashStereo (s), golden[world]) << kWorlds[world] << " 0x" << std::hex << hashStereo (s);
    }
}

// Only ringing rustles are rendered, and which those are is read from their
// counters at every call: a rustle cut off between calls stays where it was,
// one given samples again rings from the next call.
TEST (WorldWind, RustleCountersSetBetweenCallsAreHeeded)
{
    auto w = makeWind (0, 3);
    w->bright = 1.0f;
    w->pressure = 1.0f;
    std::vector<float> l (64), r (64);
    int ringing = 0;
    for (int k = 0; k < 48000 * 4 / 64 && ringing < 2; ++k)
    {
        w->process (l.data(), r.data(), 64, 1.0f);
        ringing = (int) std::count_if (std::begin (w->rustles), std::end (w->rustles),
                                       [] (const Wind::Rustle& g) { return g.remaining > 2; });
    }
    ASSERT_GE (ringing, 2);

    int cut = -1, kept = -1;
    for (int k = 0; k < Wind::numRustles; ++k)
        if (w->rustles[k].remaining > 2)
            (cut < 0 ? cut : kept) = k;
    w->rustles[cut].remaining = 0;
    const Wind::Rustle before = w->rustles[cut];
    const float keptY = w->rustles[kept].y1;

    // Fewer samples than a rustle can start in between: brightness off.
    w->bright = 0.0f;
    w->process (l.data(), r.data(), 1, 1.0f);
    EXPECT_EQ (w->rustles[cut].y1, before.y1);
    EXPECT_EQ (w->rustles[cut].amp, before.amp);
    EXPECT_EQ (w->rustles[cut].remaining, 0);
    EXPECT_NE (w->rustles[kept].y1, keptY);

    w->rustles[cut].remaining = 5;
    w->process (l.data(), r.data(), 1, 1.0f);
    EXPECT_NE (w->rustles[cut].y1, before.y1);
    EXPECT_EQ (w->rustles[cut].remaining, 4);
}

// A rustle rings for exactly the samples its counter gives, wherever its end
// falls in a span and whatever its neighbours do: its excitation has fallen
// by exactly that many steps of its decay, and from its end on it holds
// still, while a neighbour that rings on keeps stepping.
TEST (WorldWind, RustleRingsForItsCounterThenHolds)
{
    auto w = makeWind (2, 5);
    w->bright = 1.0f;
    w->pressure = 1.0f;
    std::vector<float> l (64), r (64);
    const auto longRinging = [&w] {
        std::vector<int> slots;
        for (int k = 0; k < Wind::numRustles; ++k)
            if (w->rustles[k].remaining > 200)
                slots.push_back (k);
        return slots;
    };
    for (int k = 0; k < 48000 * 4 / 64 && longRinging().size() < 7; ++k)
        w->process (l.data(), r.data(), 64, 1.0f);
    const std::vector<int> slots = longRinging();
    ASSERT_GE (slots.size(), 7u);

    // No rustle starts from here on (the next control tick keeps it so).
    w->bright = 0.0f;
    w->rustleRate = 0.0f;

    // Counters that end at, inside and past the calls below, on slots all over the bank.
    const int counters[] = { 1, 2, 3, 4, 5, 33, 45 };
    Wind::Rustle before[Wind::numRustles];
    std::copy (std::begin (w->rustles), std::end (w->rustles), before);
    for (size_t n = 0; n < std::size (counters); ++n)
        w->rustles[slots[n]].remaining = before[slots[n]].remaining = counters[n];

    const int total = 40;
    render (*w, total, { 3, 17, 20 });

    const auto stepped = [] (float amp, float decay, int steps) {
        for (int s = 0; s < steps; ++s)
            amp *= decay;
        return amp;
    };
    for (int k = 0; k < Wind::numRustles; ++k)
    {
        const Wind::Rustle& b = before[k];
        const Wind::Rustle& g = w->rustles[k];
        const int steps = std::clamp (b.remaining, 0, total);
        EXPECT_EQ (g.remaining, b.remaining > 0 ? b.remaining - steps : b.remaining) << "slot " << k;
        EXPECT_EQ (g.amp, stepped (b.amp, b.decay, steps)) << "slot " << k;
        EXPECT_EQ (g.decay, b.decay);
        EXPECT_EQ (g.panL, b.panL);
        if (steps == 0)
        {
            EXPECT_EQ (g.y1, b.y1) << "slot " << k;
            EXPECT_EQ (g.y2, b.y2) << "slot " << k;
        }
    }

    // Ended ones hold still over more calls.
    std::copy (std::begin (w->rustles), std::end (w->rustles), before);
    render (*w, 9, { 9 });
    for (size_t n = 0; n < 6; ++n)
    {
        EXPECT_EQ (w->rustles[slots[n]].y1, before[slots[n]].y1);
        EXPECT_EQ (w->rustles[slots[n]].y2, before[slots[n]].y2);
        EXPECT_EQ (w->rustles[slots[n]].amp, before[slots[n]].amp);
    }
    EXPECT_NE (w->rustles[slots[6]].y1, before[slots[6]].y1);
}
