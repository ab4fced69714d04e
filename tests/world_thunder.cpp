#include "world/Thunder.h"

#include "WorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using halc::Thunder;

namespace
{
std::unique_ptr<Thunder> makeThunder (uint64_t seed = 1, float rate = 48000.0f, halc::WorldIndex world = halc::meadow)
{
    auto t = std::make_unique<Thunder>();
    t->sampleRate = rate;
    t->rng.seed (seed);
    t->world = world;
    t->reset();
    return t;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo render (Thunder& t, int total, std::initializer_list<int> sizes = { 512 })
{
    Stereo out { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    const std::vector<int> steps (sizes);
    size_t k = 0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (steps[k++ % steps.size()], total - done);
        t.process (out.left.data() + done, out.right.data() + done, n, 1.0f);
        done += n;
    }
    return out;
}

int activeVoices (const Thunder& t)
{
    int n = 0;
    for (const auto& v : t.voices)
        n += v.active ? 1 : 0;
    return n;
}

bool boltsEqual (const Thunder& a, const Thunder& b)
{
    for (int i = 0; i < Thunder::boltBursts; ++i)
    {
        const auto& x = a.bolt[i];
        const auto& y = b.bolt[i];
        if (x.delay != y.delay || x.level != y.level || x.brightness != y.brightness || x.pan != y.pan
            || x.attack != y.attack || x.decay != y.decay || x.crackle != y.crackle || x.distance != y.distance
            || x.restrikes != y.restrikes || x.restrikeInterval != y.restrikeInterval)
            return false;
    }
    return true;
}
} // namespace

// A strike's queue: 32 trunk and 24 branch segments, then two groups of
// twelve echoes, normalised so the loudest burst overhead peaks at 1 and at
// the far end at 0.3025; the nearest segment sounds at once.
TEST (WorldThunder, StrikeInvariants)
{
    struct Case { float argument, clamped; };
    const Case cases[] = { { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 2.0f, 1.0f } };
    for (const auto& c : cases)
        for (uint64_t seed : { 1ull, 2ull, 99ull })
        {
            auto t = makeThunder (seed);
            t->strike (c.argument);
            SCOPED_TRACE (testing::Message() << "distance " << c.argument << " seed " << seed);
            EXPECT_EQ (t->strikeDistance, c.clamped);
            ASSERT_EQ (t->pendingCount(), 80);

            const double d = c.clamped;
            const double peakLevel = (0.55 + 0.45 * (1.0 - d)) * (1.0 - 0.45 * d);
            float loudest = 0.0f, earliest = 1e30f;
            for (int i = 0; i < 80; ++i)
            {
                const auto& b = t->bolt[i];
                ASSERT_TRUE (std::isfinite (b.delay) && std::isfinite (b.level) && std::isfinite (b.pan));
                EXPECT_GE (b.delay, 0.0f);
                EXPECT_GT (b.level, 0.0f);
                EXPECT_GE (b.pan, -1.0f);
                EXPECT_LE (b.pan, 1.0f);
                EXPECT_GT (b.attack, 0.0f);
                EXPECT_GT (b.decay, 0.0f);
                loudest = std::max (loudest, b.level);
                if (i < 56)
                    earliest = std::min (earliest, b.delay);

                if (i < 32)
                {
                    EXPECT_TRUE (b.crackle);
                    EXPECT_EQ (b.brightness, 1.0f);
                    EXPECT_EQ (b.restrikes, t->bolt[0].restrikes);
                    EXPECT_GE (b.restrikes, 0);
                    EXPECT_LE (b.restrikes, 3);
                }
                else
                {
                    EXPECT_FALSE (b.crackle);
                    EXPECT_EQ (b.restrikes, 0);
                }
                if (i >= 32 && i < 56)
                {
                    EXPECT_EQ (b.brightness, 0.6f);
                }
                if (i >= 56)
                {
                    EXPECT_TRUE (b.brightness == 0.35f || b.brightness == 0.6f * 0.35f) << b.brightness;
                    EXPECT_LE (std::abs (b.pan), 0.7f);
                    // the echoes come at least 0.56 s (second group 1.12 s) after the nearest segment
                    EXPECT_GE (b.delay, (i < 68 ? 0.56f : 1.12f) * 48000.0f - 1.0f);
                }
                EXPECT_EQ (b.restrikeInterval, t->bolt[0].restrikeInterval);
                EXPECT_GE (b.restrikeInterval, 0.04f);
                EXPECT_LT (b.restrikeInterval, 0.09f);
            }
            EXPECT_EQ (earliest, 0.0f);
            EXPECT_NEAR (loudest, peakLevel, peakLevel * 1e-6);

            // the nearest segment launches on the first sample
            render (*t, 1);
            EXPECT_GE (activeVoices (*t), 1);
        }

    // out-of-range distances build exactly the bolt of the nearest bound
    for (const auto& c : cases)
    {
        auto a = makeThunder (7);
        auto b = makeThunder (7);
        a->strike (c.argument);
        b->strike (c.clamped);
        EXPECT_TRUE (boltsEqual (*a, *b)) << c.argument;
    }
}

// Only near trunk segments crackle: a burst crackles exactly when it belongs
// to the trunk and lies within 2.2 km (moved by the distance shift); an
// overhead strike always crackles on its first trunk segment.
TEST (WorldThunder, OnlyNearTrunkSegmentsCrackle)
{
    for (float shift : { 0.0f, 1.0f, -1.0f })
        for (float d : { 0.0f, 0.3f, 1.0f })
            for (uint64_t seed = 1; seed <= 12; ++seed)
            {
                auto t = makeThunder (seed);
                t->distanceShift = shift;
                t->strike (d);
                std::vector<Thunder::Burst> bursts (t->bolt, t->bolt + 80);
                const float e = std::pow (3.0f, shift);
                for (const auto& b : bursts)
                {
                    const auto& v = t->launch (b);
                    EXPECT_EQ (v.crackleAmp > 0.0f, b.crackle && b.distance * e < 2.2f)
                        << "distance " << b.distance << " shift " << shift;
                    if (v.crackleAmp == 0.0f)
                    {
                        EXPECT_EQ (v.crackleLeft, 0);
                    }
                }
                if (d == 0.0f && shift == 0.0f)
                {
                    EXPECT_LT (bursts[0].distance, 1.2f);
                    EXPECT_TRUE (bursts[0].crackle);
                }
            }
}

// With every voice sounding, a launch takes over the weakest (envelope times
// gain), the first of equals; a free voice is always taken first.
TEST (WorldThunder, VoiceStealingPicksTheWeakest)
{
    struct Case
    {
        const char* name;
        int freeVoice;   // -1: all sound
        int weakA, weakB; // voices set to the weakest value (weakB may equal weakA)
        int expected;
    };
    const Case cases[] = {
        { "one weakest", -1, 13, 13, 13 },
        { "tie goes to the first", -1, 9, 3, 3 },
        { "last voice", -1, 21, 21, 21 },
        { "a free voice wins", 15, 4, 4, 15 },
    };
    for (const auto& c : cases)
    {
        auto t = makeThunder (3);
        Thunder::Burst b;
        b.level = 0.5f;
        for (int k = 0; k < Thunder::numVoices; ++k)
            t->launch (b);
        ASSERT_EQ (activeVoices (*t), Thunder::numVoices);
        for (int k = 0; k < Thunder::numVoices; ++k)
        {
            t->voices[k].env = 0.5f + 0.01f * (float) k;
            t->voices[k].gain = 1.0f - 0.005f * (float) k; // env * gain differs per voice
        }
        t->voices[c.weakA].env = 0.01f;
        t->voices[c.weakB].env = 0.01f;
        t->voices[c.weakA].gain = 0.5f;
        t->voices[c.weakB].gain = 0.5f;
        if (c.freeVoice >= 0)
            t->voices[c.freeVoice].active = false;

        Thunder::Burst loud;
        loud.level = 0.9f;
        loud.distance = 4.0f;
        const auto& v = t->launch (loud);
        EXPECT_EQ (&v - t->voices, c.expected) << c.name;
        EXPECT_EQ (v.level, 0.9f);
        EXPECT_EQ (v.env, 0.0f);
        EXPECT_TRUE (v.attacking);
    }
}

// The voice of a burst, from its distance, brightness and the world.
TEST (WorldThunder, LaunchVoicing)
{
    struct Case
    {
        const char* name;
        float rate, distance, brightness, shift, restrikeSeconds;
        bool crackle, muffled;
        int pulseBase, gapBase, restrikeInterval;
    };
    const Case cases[] = {
        { "1 km", 48000.0f, 1.0f, 1.0f, 0.0f, 0.06f, true, false, 144, 432, 2880 },
        { "1 km muffled", 48000.0f, 1.0f, 1.0f, 0.0f, 0.06f, true, true, 144, 432, 2880 },
        { "1 km moved away", 48000.0f, 1.0f, 1.0f, 1.0f, 0.05f, true, false, 0, 0, 2400 },
        { "close branch", 48000.0f, 0.3f, 0.6f, 0.0f, 0.06f, false, false, 0, 0, 2880 },
        { "overhead at a low rate", 8000.0f, 0.01f, 1.0f, 0.0f, 0.0001f, true, false, 6, 72, 1 },
        { "far echo", 44100.0f, 7.0f, 0.21f, 0.0f, 0.06f, false, false, 0, 0, 2646 },
    };
    const double twoPi = 6.283185307179586;
    for (const auto& c : cases)
    {
        auto t = makeThunder (5, c.rate, c.muffled ? halc::deepWorld : halc::meadow);
        t->distanceShift = c.shift;
        Thunder::Burst b;
        b.distance = c.distance;
        b.brightness = c.brightness;
        b.level = 0.8f;
        b.crackle = c.crackle;
        b.restrikes = 2;
        b.restrikeInterval = c.restrikeSeconds;
        b.pan = 1.0f;
        const auto& v = t->launch (b);

        const double e = std::pow (3.0, c.shift);
        const double dist = c.distance * e;
        const double fc = std::clamp (1500.0 * c.brightness / dist, 60.0, 1500.0);
        const double ar = std::exp (-twoPi * (220.0 - 110.0 * std::clamp (dist / 3.0, 0.0, 1.0)) / c.rate);
        const double near = (c.crackle && dist < 2.2) ? 1.0 - dist / 2.2 : 0.0;
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (v.gain, 0.8 / std::sqrt (e), 1e-6);
        EXPECT_NEAR (v.lpCoef, 1.0 - std::exp (-twoPi * 1.55 * fc * (c.muffled ? 0.35 : 1.0) / c.rate), 1e-6);
        EXPECT_NEAR (v.arCoef, ar, 1e-6);
        EXPECT_NEAR (v.noiseScale, 6.0 * (1.0 - ar) * (0.5 + 0.5 * std::clamp (dist / 2.2, 0.0, 1.0)), 1e-6);
        EXPECT_NEAR (v.crackleAmp, 2.0 * near * 0.8 / std::sqrt (e), 1e-6);
        EXPECT_NEAR (v.gainL, std::cos (1.85 * 3.14159265358979 / 4.0), 1e-6);
        EXPECT_NEAR (v.gainR, std::sin (1.85 * 3.14159265358979 / 4.0), 1e-6);
        // Sample counts are truncated from float products that may land a
        // hair under a whole number, hence the tolerance of one.
        EXPECT_EQ (v.restrikesLeft, 2);
        EXPECT_NEAR (v.restrikeInterval, c.restrikeInterval, 1);
        EXPECT_EQ (v.restrikeCountdown, v.restrikeInterval);
        if (near > 0.0)
        {
            EXPECT_NEAR (v.pulseBase, c.pulseBase, 1);
            EXPECT_NEAR (v.gapBase, c.gapBase, 1);
            EXPECT_NEAR (v.crackleLen, (60.0 + 160.0 * near) * 0.001 * c.rate, 1.0);
            EXPECT_EQ (v.crackleLeft, v.crackleLen);
            EXPECT_TRUE (v.firstPulse);
        }
        else
        {
            EXPECT_EQ (v.crackleLeft, 0);
        }
    }

    // Moving sounding voices re-derives gain, filter and noise colour as a
    // launch with that shift would, and leaves the crackle alone.
    auto moved = makeThunder (5);
    auto launched = makeThunder (5);
    Thunder::Burst b;
    b.distance = 0.7f;
    b.level = 0.6f;
    b.crackle = true;
    auto& v = moved->launch (b);
    const float crackle = v.crackleAmp;
    moved->distanceShift = 0.8f;
    moved->revoiceActive();
    launched->distanceShift = 0.8f;
    const auto& w = launched->launch (b);
    EXPECT_EQ (v.gain, w.gain);
    EXPECT_EQ (v.lpCoef, w.lpCoef);
    EXPECT_EQ (v.arCoef, w.arCoef);
    EXPECT_EQ (v.noiseScale, w.noiseScale);
    EXPECT_EQ (v.crackleAmp, crackle);
}

// A second strike queues its bursts beside the first one's that are still on
// their way, in order of arrival; voices already sounding go on.
TEST (WorldThunder, SecondStrikeJoinsTheBurstsStillOnTheirWay)
{
    auto t = makeThunder (8);
    t->strike (0.0f);
    render (*t, 2000);
    bool sounding[Thunder::numVoices];
    for (int k = 0; k < Thunder::numVoices; ++k)
        sounding[k] = t->voices[k].active;
    ASSERT_GT (activeVoices (*t), 0);
    const int waiting = t->pendingCount();
    ASSERT_GT (waiting, 0);
    ASSERT_LT (waiting, 80);

    auto fresh = makeThunder (8);
    fresh->rng = t->rng; // the same generator state for the second bolt
    fresh->strike (1.0f);

    t->strike (1.0f);
    EXPECT_EQ (t->strikeDistance, 1.0f);
    EXPECT_TRUE (boltsEqual (*t, *fresh));
    EXPECT_EQ (t->pendingCount(), waiting + 80);
    for (int i = 1; i < t->pendingCount(); ++i)
        ASSERT_LE (t->waitOf (i - 1), t->waitOf (i)) << i;
    for (int k = 0; k < Thunder::numVoices; ++k)
        EXPECT_EQ (t->voices[k].active, sounding[k]) << k;
}

// Time scale 0 holds the queue and the envelopes; the noise runs on.
TEST (WorldThunder, TimeScaleZeroFreezes)
{
    auto t = makeThunder (4);
    t->strike (0.2f);
    render (*t, 3000);
    ASSERT_GT (activeVoices (*t), 0);
    ASSERT_GT (t->pendingCount(), 0);
    for (auto& v : t->voices)
        v.restrikesLeft = 0; // re-strikes count in real time; keep them out

    t->setRate (-1.0f);
    EXPECT_EQ (t->rate, 0.0f);
    Thunder before = *t;
    render (*t, 5000);
    EXPECT_EQ (t->pendingCount(), before.pendingCount());
    for (int i = 0; i < t->pendingCount(); ++i)
        EXPECT_EQ (t->waitOf (i), before.waitOf (i));
    int noiseMoved = 0;
    for (int k = 0; k < Thunder::numVoices; ++k)
    {
        EXPECT_EQ (t->voices[k].active, before.voices[k].active);
        if (! before.voices[k].active)
            continue;
        EXPECT_EQ (t->voices[k].env, before.voices[k].env) << k;
        EXPECT_EQ (t->voices[k].decayNow, 1.0f);
        noiseMoved += t->voices[k].noise != before.voices[k].noise ? 1 : 0;
    }
    EXPECT_EQ (noiseMoved, activeVoices (before));

    t->setRate (5.0f);
    EXPECT_EQ (t->rate, 2.0f);
    for (const auto& v : t->voices)
    {
        if (v.active)
        {
            EXPECT_FLOAT_EQ (v.decayNow, std::pow (v.decayBase, 2.0f));
        }
    }
}

// The radio hears only the crackle, so a far strike is silent there while a
// near one is not; the flash is the same in every world.
TEST (WorldThunder, RadioHearsOnlyCrackle)
{
    for (float d : { 1.0f, 0.0f })
    {
        auto radio = makeThunder (6, 48000.0f, halc::radioWorld);
        auto open = makeThunder (6);
        radio->strike (d);
        open->strike (d);
        float radioPeak = 0.0f, openPeak = 0.0f;
        for (int k = 0; k < 48000 * 3 / 480; ++k)
        {
            const auto r = render (*radio, 480);
            const auto o = render (*open, 480);
            for (int i = 0; i < 480; ++i)
            {
                radioPeak = std::max (radioPeak, std::abs (r.left[(size_t) i]));
                openPeak = std::max (openPeak, std::abs (o.left[(size_t) i]));
            }
            ASSERT_EQ (radio->flash, open->flash);
        }
        EXPECT_GT (openPeak, 0.0f);
        if (d == 1.0f)
        {
            EXPECT_EQ (radioPeak, 0.0f);
        }
        else
        {
            EXPECT_GT (radioPeak, 0.0f);
        }
    }
}

// A crackle lasts its length and then stops, even mid-pulse.
TEST (WorldThunder, CrackleEnds)
{
    auto t = makeThunder (10, 48000.0f, halc::radioWorld); // the radio: only crackle is heard
    Thunder::Burst b;
    b.distance = 0.2f;
    b.level = 1.0f;
    b.crackle = true;
    b.decay = 30.0f; // the envelope outlives the crackle
    const auto& v = t->launch (b);
    const int len = v.crackleLen;
    ASSERT_GT (len, 0);
    const Stereo during = render (*t, len);
    EXPECT_EQ (v.crackleLeft, 0);
    EXPECT_TRUE (v.active);
    render (*t, 4000); // the crackle filter settles
    const Stereo after = render (*t, 4800);
    float loud = 0.0f, quiet = 0.0f;
    for (float x : during.left)
        loud = std::max (loud, std::abs (x));
    for (float x : after.left)
        quiet = std::max (quiet, std::abs (x));
    EXPECT_GT (loud, 0.01f);
    EXPECT_LT (quiet, loud * 1e-4f);
}

// After the last voice ends the flash is 0 and the glow falls with its
// 1.5-second time constant.
TEST (WorldThunder, GlowFallsAfterTheFlash)
{
    auto t = makeThunder (2);
    t->strike (0.0f);
    float maxFlash = 0.0f;
    for (int k = 0; k < 120 && (t->pendingCount() > 0 || activeVoices (*t) > 0); ++k)
    {
        for (int c = 0; c < 500; ++c)
        {
            render (*t, 48);
            maxFlash = std::max (maxFlash, t->flash);
            ASSERT_LE (t->flash, 1.0f);
        }
    }
    ASSERT_EQ (activeVoices (*t), 0);
    ASSERT_EQ (t->pendingCount(), 0);
    EXPECT_GT (maxFlash, 0.3f);
    render (*t, 1);
    EXPECT_EQ (t->flash, 0.0f);
    const float g0 = t->glow;
    ASSERT_GT (g0, 1e-6f);
    render (*t, 48000);
    EXPECT_NEAR (t->glow / g0, std::exp (-1.0 / 1.5), 2e-3);
}

// The thunder carries everything across calls: one call or many give the
// same samples.
TEST (WorldThunder, SplitIntoCallsGivesTheSameSamples)
{
    auto a = makeThunder (12);
    auto b = makeThunder (12);
    a->strike (0.05f);
    b->strike (0.05f);
    const Stereo one = render (*a, 3 * 48000, { 3 * 48000 });
    const Stereo many = render (*b, 3 * 48000, { 1, 17, 256, 0, 1000 });
    EXPECT_EQ (0, std::memcmp (one.left.data(), many.left.data(), one.left.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (one.right.data(), many.right.data(), one.right.size() * sizeof (float)));
    EXPECT_EQ (a->glow, b->glow);
}

// Only sounding voices are rendered, and which those are is read from the
// voices' flags at every call: a voice the world silences between calls (as a
// catch-up does) neither sounds nor draws noise any more, and one flagged on
// again sounds from the next call.
TEST (WorldThunder, VoiceFlagsSetBetweenCallsAreHeeded)
{
    auto t = makeThunder (5);
    t->strike (0.1f);
    for (int k = 0; k < 200 && activeVoices (*t) < 2; ++k)
        render (*t, 480);
    ASSERT_GE (activeVoices (*t), 2);

    int silenced = -1, kept = -1;
    for (int k = 0; k < Thunder::numVoices; ++k)
        if (t->voices[k].active)
            (silenced < 0 ? silenced : kept) = k;
    t->voices[silenced].active = false;
    const Thunder::Voice before = t->voices[silenced];
    const float keptNoise = t->voices[kept].noise;

    render (*t, 64, { 7 });
    const auto& off = t->voices[silenced];
    EXPECT_FALSE (off.active);
    EXPECT_EQ (off.noise, before.noise);
    EXPECT_EQ (off.lp2, before.lp2);
    EXPECT_EQ (off.env, before.env);
    EXPECT_NE (t->voices[kept].noise, keptNoise);

    // Flagged on again, it rings on from where it stood.
    t->voices[silenced].active = true;
    render (*t, 1, { 1 });
    EXPECT_NE (t->voices[silenced].noise, before.noise);
}

// The thunder's own golden: a storm of overlapping strikes heard through
// every world in turn (the world changes while voices sound, so what one
// world does not hear must still be kept for the next), with time-scale and
// distance changes, a catch-up, odd call sizes and the quiet tail after the
// last voice. The samples, the flash and the glow are hashed; any change to
// the arithmetic or to the order of the noise draws shows here.
TEST (WorldThunder, StormAcrossWorldsGolden)
{
    const halc::WorldIndex worlds[] = { halc::meadow, halc::iceWorld, halc::radioWorld, halc::caveWorld,
                                        halc::deepWorld, halc::radioWorld, halc::hearthWorld, halc::meadow };
    auto t = makeThunder (77, 48000.0f, halc::meadow);
    uint64_t h = worldtest::kFnvOffset;
    const int sizes[] = { 64, 1, 37, 512, 64, 3 };
    std::vector<float> left (512), right (512);
    int call = 0;
    for (int step = 0; step < 160; ++step)
    {
        if (step % 20 == 0)
            t->world = worlds[step / 20];
        if (step % 6 == 0)
            t->strike ((float) ((step * 37) % 100) / 100.0f);
        if (step == 50)
            t->setRate (0.5f);
        if (step == 70)
            t->setRate (1.0f);
        if (step == 90)
        {
            t->distanceShift = 0.4f;
            t->revoiceActive();
        }
        if (step == 100)
            t->catchUp (9000.0);
        for (int c = 0; c < 12; ++c)
        {
            const int n = sizes[call++ % 6];
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            t->process (left.data(), right.data(), n, 0.8f);
            h = worldtest::fnv (h, left.data(), sizeof (float) * (size_t) n);
            h = worldtest::fnv (h, right.data(), sizeof (float) * (size_t) n);
            h = worldtest::fnv (h, &t->flash, sizeof (float));
        }
    }
    // The tail: the last voices die away and the glow falls.
    for (int c = 0; c < 3000; ++c)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        t->process (left.data(), right.data(), 512, 0.8f);
        h = worldtest::fnv (h, left.data(), sizeof (float) * 512);
        h = worldtest::fnv (h, right.data(), sizeof (float) * 512);
    }
    h = worldtest::fnv (h, &t->glow, sizeof (float));
    EXPECT_EQ (activeVoices (*t), 0);
    EXPECT_EQ (h, 0xee18a107aaa9569cull) << std::hex << h;
}
