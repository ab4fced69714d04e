#include "world/Dsp.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::Controls;
using halc::Lens;
using halc::Water;
using halc::World;

namespace
{
// One pew's state, gathered from the water's pews kept field by field.
struct Pew
{
    float phase = 0.0f;     // radians
    float increment = 0.0f; // radians per sample
    float bend = 0.0f;      // 0..1
    float envelope = 0.0f;
    float amplitude = 0.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float decay = 0.0f;     // per-sample envelope factor after the beep
    int beepCountdown = 0;  // samples
};

Pew pewAt (const Water& w, int k)
{
    const auto& b = w.pews;
    return { b.phase[k], b.increment[k], b.bend[k], b.envelope[k], b.amplitude[k],
             b.leftGain[k], b.rightGain[k], b.decay[k], b.beepCountdown[k] };
}


// The water on its own, fed as the world feeds it: chunk start, queue base.
struct WaterRig
{
    std::unique_ptr<halc::EventQueue> queue = std::make_unique<halc::EventQueue>();
    std::unique_ptr<Water> water = std::make_unique<Water>();
    int64_t clock = 0;
    int drainedAt = 0;
    std::vector<float> left, right;
    std::vector<Event> events;

    WaterRig (double rate, uint64_t seed, int world, const Lens& lens = Lens {}, int octave = 0)
    {
        setWorld (*water, world);
        water->ringQ = -1.0f; // as after a world change
        water->reset (rate, seed);
        water->queue = queue.get();
        water->octave = octave;
        water->lens = lens;
        water->dirty = false;
        water->retuneModes();
    }

    void render (int64_t total, int maxChunk = 1024)
    {
        float l[1024], r[1024];
        for (int64_t left_ = total; left_ > 0;)
        {
            const int n = (int) std::min<int64_t> ({ left_, maxChunk, 1024 });
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
            queue->chunkBase = clock;
            water->chunkStart = clock;
            water->render (l, r, n);
            left.insert (left.end(), l, l + n);
            right.insert (right.end(), r, r + n);
            // Posting always moves the write index: drain only when something came.
            if (queue->writeIndex != drainedAt)
            {
                drain (*queue, events, { 1 });
                drainedAt = queue->writeIndex;
            }
            clock += n;
            left_ -= n;
        }
    }

    std::vector<Event> noteOns() const
    {
        std::vector<Event> ons;
        for (const auto& e : events)
            if (e.on)
                ons.push_back (e);
        return ons;
    }

    int modeOfKey (int key) const
    {
        for (int m = 0; m < Water::numModes; ++m)
            if (water->modes[m].key == key)
                return m;
        return -1;
    }
};

Lens majorC() { return twelveToneLens (0, 0x0AB5); }

// Five degrees in a period of four octaves, only the root in the scale: every
// scale step is four octaves, so the upper modes land far above Nyquist.
Lens sparseWide() { return microLens (5, 60, 261.6255653, 4800.0, 1); }

double rms (const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) v[i] * v[i];
    return std::sqrt (s / (double) std::max<size_t> (1, to - from));
}
} // namespace

TEST (Water, ModesFollowTheLensOctaveAndWorld)
{
    struct Case
    {
        const char* what;
        Lens lens;
        int world;
        int octave;
        int keys[6];
    };
    const Case cases[] = {
        // A minor from A2: the six modes walk the scale steps 0, 2, 4, 7, 9, 11.
        { "default lens", Lens {}, halc::meadow, 0, { 45, 48, 52, 57, 60, 64 } },
        { "C major, octave +1", majorC(), halc::meadow, 1, { 48, 52, 55, 60, 64, 67 } },
        { "cave sits an octave lower", Lens {}, halc::caveWorld, 0, { 33, 36, 40, 45, 48, 52 } },
        { "hearth an octave higher", Lens {}, halc::hearthWorld, 0, { 57, 60, 64, 69, 72, 76 } },
        { "octave -1 in cave", majorC(), halc::caveWorld, -1, { 12, 16, 19, 24, 28, 31 } },
        // 110 Hz is 48 quarter tones below the reference; every degree is in the scale.
        { "quarter tones", quarterToneLens(), halc::meadow, 0, { 21, 23, 25, 28, 30, 32 } },
    };

    for (const auto& c : cases)
    {
        WaterRig rig (48000.0, 3, c.world, c.lens, c.octave);
        for (int m = 0; m < 6; ++m)
        {
            const auto& mode = rig.water->modes[m];
            EXPECT_EQ (mode.key, c.keys[m]) << c.what << " mode " << m;
            const double hz = c.lens.keyHz (c.keys[m]);
            EXPECT_FLOAT_EQ (mode.filter.getCutoffFrequency(), (float) hz) << c.what << " mode " << m;
            EXPECT_DOUBLE_EQ (rig.water->modeHz (m), hz);
        }
    }

    // The quarter-tone lens really tunes between the twelve-tone keys.
    WaterRig q (48000.0, 3, halc::meadow, quarterToneLens());
    EXPECT_NEAR (q.water->modeHz (1), 110.0 * std::pow (2.0, 2.0 / 24.0), 1e-9);
}

TEST (Water, DeepAddsAnInharmonicPartialBelowNyquist)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int octave : { 0, 2 })
        {
            WaterRig rig (rate, 3, halc::deepWorld, Lens {}, octave);
            for (int m = 0; m < 6; ++m)
            {
                const double f = rig.water->modeHz (m);
                const float expected = (float) std::min (2.76 * f, 0.45 * rate);
                EXPECT_FLOAT_EQ (rig.water->modes[m].partial.getCutoffFrequency(), expected) << rate << " " << m;
            }
        }
    }
}

TEST (Water, SparseOrWideTuningsStayBelowNyquistAndFinite)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int world = 0; world < halc::numWorlds; ++world)
        {
            // The resonance at both ends of the ring control, with the world's factor.
            const float factor = world == halc::deepWorld ? 4.0f : world == halc::caveWorld ? 0.6f
                                 : world == halc::hearthWorld ? 2.5f : 1.0f;
            for (float q : { 0.985f / 8.0f * factor, 0.985f * 8.0f * factor })
            {
                WaterRig rig (rate, 11, world, sparseWide(), 2);
                bool anyCapped = false;
                for (const auto& mode : rig.water->modes)
                {
                    EXPECT_LE (mode.filter.getCutoffFrequency(), (float) (0.45 * rate));
                    EXPECT_GT (mode.filter.getCutoffFrequency(), 0.0f);
                    if (world == halc::deepWorld)
                    {
                        EXPECT_LE (mode.partial.getCutoffFrequency(), (float) (0.45 * rate));
                    }
                    anyCapped = anyCapped || mode.filter.getCutoffFrequency() == (float) (0.45 * rate);
                }
                EXPECT_TRUE (anyCapped) << "the wide tuning should reach the cap";

                rig.water->setRingQ (q);
                rig.water->pressed = true;
                rig.water->ringMode = 5;
                rig.water->ringTarget = 1.0f;
                rig.water->flowOffset = 1.0f; // the busiest water
                rig.render ((int64_t) rate * 2);
                EXPECT_TRUE (allFinite (rig.left) && allFinite (rig.right)) << rate << " " << halc::worldId (world) << " " << q;
                EXPECT_GT (rms (rig.left, 0, rig.left.size()), 1e-4);
                EXPECT_LT (rms (rig.left, 0, rig.left.size()), 1.0);
            }
        }
    }
}

TEST (Water, ResetResonanceByWorld)
{
    struct Case { int world; float unsetQ; double bedHz; float bedFactor; };
    const Case cases[] = {
        { halc::meadow, 0.985f, 240.0, 1.0f },   { halc::deepWorld, 3.94f, 110.0, 1.6f },
        { halc::caveWorld, 0.591f, 380.0, 1.6f }, { halc::hearthWorld, 2.4625f, 2500.0, 0.6f },
        { halc::iceWorld, 0.985f, 150.0, 0.8f },  { halc::radioWorld, 0.985f, 1200.0, 0.7f },
    };
    for (const auto& c : cases)
    {
        auto w = std::make_unique<Water>();
        setWorld (*w, c.world);
        w->ringQ = -1.0f;
        w->reset (44100.0, 1);
        EXPECT_FLOAT_EQ (w->ringQ, c.unsetQ) << halc::worldId (c.world);
        EXPECT_FLOAT_EQ (w->modes[3].filter.getResonance(), c.unsetQ);
        EXPECT_FLOAT_EQ (w->modes[3].partial.getResonance(), c.unsetQ);
        EXPECT_FLOAT_EQ (w->bedCoef, (float) (1.0 - std::exp (-2.0 * M_PI * c.bedHz / 44100.0)));
        EXPECT_FLOAT_EQ (w->bedFactor(), c.bedFactor);

        // A resonance in force survives a reseed.
        w->setRingQ (1.7f);
        w->reset (44100.0, 2);
        EXPECT_FLOAT_EQ (w->ringQ, 1.7f);
        EXPECT_FLOAT_EQ (w->modes[0].filter.getResonance(), 1.7f);
    }

    // The construction value is what the control tick gives at the default ring.
    auto fresh = std::make_unique<Water>();
    EXPECT_FLOAT_EQ (fresh->ringQ, 0.985f * std::pow (2.0f, 6.0f * (Controls {}.waterRing - 0.5f)));

    // A resonance that is not a positive number is refused.
    for (float bad : { 0.0f, -2.0f, NAN, INFINITY })
    {
        fresh->setRingQ (bad);
        EXPECT_FLOAT_EQ (fresh->ringQ, 0.985f);
        EXPECT_FLOAT_EQ (fresh->modes[2].filter.getResonance(), 0.985f);
    }
}

TEST (Water, WorldRevoicesAndRetunesAtTheNextChunk)
{
    struct Case { int world; float ringFactor; int keyShift; double bedHz; };
    const Case cases[] = {
        { halc::deepWorld, 4.0f, 0, 110.0 },    { halc::caveWorld, 0.6f, -12, 380.0 },
        { halc::hearthWorld, 2.5f, 12, 2500.0 }, { halc::iceWorld, 1.0f, 0, 150.0 },
        { halc::radioWorld, 1.0f, 0, 1200.0 },
    };
    auto w = preparedWorld (48000.0, 5, halc::meadow);
    const int meadowKey = w->water.modes[0].key;
    ASSERT_EQ (meadowKey, 45);

    for (const auto& c : cases)
    {
        Controls controls;
        controls.waterRing = 0.75f;
        w->controls = controls;
        w->requestedWorld.store (c.world);
        w->generateChunk (w->chunkLimit (1024));
        const float q = 0.985f * std::pow (2.0f, 6.0f * 0.25f) * c.ringFactor;
        EXPECT_FLOAT_EQ (w->water.ringQ, q) << halc::worldId (c.world);
        EXPECT_FLOAT_EQ (w->water.modes[4].filter.getResonance(), q);
        EXPECT_EQ (w->water.modes[0].key, meadowKey + c.keyShift) << halc::worldId (c.world);
        EXPECT_FLOAT_EQ (w->water.bedCoef, (float) (1.0 - std::exp (-2.0 * M_PI * c.bedHz / 48000.0)));
        w->requestedWorld.store (halc::meadow);
        w->generateChunk (w->chunkLimit (1024));
    }
}

TEST (Water, OctaveControlRetunesAtTheFollowingControlStep)
{
    auto w = preparedWorld (48000.0, 5, halc::meadow);
    int before[6];
    for (int m = 0; m < 6; ++m)
        before[m] = w->water.modes[m].key;

    w->controls.waterOct = 1.0f;
    w->generateChunk (w->chunkLimit (halc::World::controlSamples));
    EXPECT_EQ (w->water.octave, 2);
    EXPECT_EQ (w->water.modes[0].key, before[0]) << "a changed octave only marks the water dirty";
    w->generateChunk (w->chunkLimit (halc::World::controlSamples));
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ (w->water.modes[m].key, before[m] + 24);
}

TEST (Water, PlucksWalkBetweenNeighbouringModes)
{
    struct Case { float stayChance; double minRepeat; double maxRepeat; };
    const Case cases[] = {
        { 0.85f, 0.83, 0.95 },  // waterWalk 0: mostly the same mode again
        { 0.25f, 0.28, 0.48 },  // waterWalk 1: mostly a step
        { 1.2f, 1.0, 1.0 },     // beyond the range: never moves
        { -0.35f, 0.08, 0.25 }, // beyond the other end: always steps; only an end repeats
    };
    for (const auto& c : cases)
    {
        WaterRig rig (48000.0, 21, halc::meadow);
        rig.water->stayChance = c.stayChance;
        rig.water->flowOffset = 1.0f; // 12.5 plucks a second
        rig.render (48000 * 60);

        const auto ons = rig.noteOns();
        ASSERT_GT (ons.size(), 500u);
        int repeats = 0;
        int previous = 1; // the walk starts on mode 1
        for (const auto& e : ons)
        {
            const int m = rig.modeOfKey (e.note);
            ASSERT_GE (m, 0) << "every pluck plays one of the modes";
            EXPECT_LE (std::abs (m - previous), 1) << "a pluck moves at most one mode";
            repeats += m == previous ? 1 : 0;
            previous = m;
        }
        const double share = (double) repeats / (double) ons.size(); 
        EXPECT_GE (share, c.minRepeat) << c.stayChance;
        EXPECT_LE (share, c.maxRepeat) << c.stayChance;
        EXPECT_GE (rig.water->walkMode, 0);
        EXPECT_LE (rig.water->walkMode, 5);
    }
}

TEST (Water, PluckRateFollowsTheFlow)
{
    // Flow at its floor still plucks about 1.5 times a second, at its top 12.5.
    struct Case { float flowOffset; float flow; double perSecond; };
    const Case cases[] = { { -5.0f, 0.05f, 1.5275 }, { 5.0f, 1.0f, 12.5 } };
    const double seconds = 200.0;
    for (const auto& c : cases)
    {
        WaterRig rig (44100.0, 8, halc::meadow);
        rig.water->flowOffset = c.flowOffset;
        rig.render ((int64_t) (44100.0 * seconds));
        EXPECT_FLOAT_EQ (rig.water->flow, c.flow);
        EXPECT_FLOAT_EQ (rig.water->pluckRate, (11.0f * c.flow * c.flow + 1.5f) / 44100.0f);
        const double expected = c.perSecond * seconds;
        EXPECT_NEAR ((double) rig.noteOns().size(), expected, 4.0 * std::sqrt (expected)) << c.flowOffset;
    }
}

TEST (Water, NotesCarryVelocityAndLastAQuarterSecond)
{
    WaterRig rig (44100.0, 4, halc::meadow);
    rig.render (44100 * 20);
    const int length = (int) (0.26f * 44100.0f);
    std::multimap<std::pair<int64_t, int>, bool> offs;
    for (const auto& e : rig.events)
        if (! e.on)
            offs.emplace (std::make_pair (e.time, e.note), true);
    const auto ons = rig.noteOns();
    ASSERT_FALSE (ons.empty());
    for (const auto& e : ons)
    {
        EXPECT_EQ (e.channel, 1);
        // velocity = int (v x 80 + 35) with v in 0.35..1
        EXPECT_GE (e.velocity, 63);
        EXPECT_LE (e.velocity, 115);
        auto it = offs.find ({ e.time + length, e.note });
        ASSERT_NE (it, offs.end()) << "every note-on has its note-off";
        offs.erase (it);
    }
}

TEST (Water, HeldResonatorSoundsUntilReleased)
{
    // In ice the resonators are silent but for the held one.
    WaterRig rig (48000.0, 6, halc::iceWorld);
    auto& w = *rig.water;
    w.flowOffset = -5.0f;

    // The hold level rises by 0.065 of the distance per control tick.
    w.pressed = true;
    w.ringMode = 2;
    w.ringTarget = 1.0f;
    rig.render (64 * 10);
    EXPECT_NEAR (w.ringLevel, 1.0f - std::pow (1.0f - 0.065f, 10.0f), 1e-5f);

    // The mean level of each mode over one second.
    auto levels = [&] {
        std::vector<double> sum (6, 0.0);
        for (int k = 0; k < 48000 / 64; ++k)
        {
            rig.render (64);
            for (int m = 0; m < 6; ++m)
                sum[(size_t) m] += w.modes[m].level / (48000.0 / 64.0);
        }
        return sum;
    };
    double heldLevel = 0.0;
    for (int second = 0; second < 8; ++second)
    {
        const auto l = levels();
        const double others = (l[0] + l[1] + l[3] + l[4] + l[5]) / 5.0;
        EXPECT_GT (l[2], 5.0 * others) << "still sounding after " << second + 1 << " s";
        heldLevel = l[2];
    }

    // Released: the hold falls slowly, 0.009 of the distance per tick.
    w.pressed = false;
    w.ringTarget = 0.0f;
    const float atRelease = w.ringLevel;
    rig.render (64 * 10);
    EXPECT_NEAR (w.ringLevel, atRelease * std::pow (1.0f - 0.009f, 10.0f), 1e-5f);
    rig.render (48000 * 3);
    EXPECT_LT (w.ringLevel, 1e-3f);
    EXPECT_LT (levels()[2], 0.2 * heldLevel) << "the released mode has stopped ringing";
}

TEST (Water, PewWorldsSilenceAllButTheHeldResonator)
{
    struct Case { int world; bool hold; bool silent; };
    const Case cases[] = {
        { halc::iceWorld, false, true },  { halc::radioWorld, false, true },
        { halc::iceWorld, true, false },  { halc::radioWorld, true, false },
        { halc::meadow, false, false },   { halc::caveWorld, false, false },
    };
    for (const auto& c : cases)
    {
        WaterRig rig (48000.0, 12, c.world);
        auto& w = *rig.water;
        // No bed, and every mode so high that no pew may start: what is left
        // is the resonators alone.
        w.bedCoef = 0.0f;
        for (auto& m : w.modes)
            m.key = 127;
        w.flowOffset = 1.0f;
        if (c.hold)
        {
            w.pressed = true;
            w.ringMode = 4;
            w.ringTarget = 0.8f;
        }
        rig.render (48000 * 4);
        const double level = rms (rig.left, 0, rig.left.size()) + rms (rig.right, 0, rig.right.size());
        if (c.silent)
            EXPECT_EQ (level, 0.0) << halc::worldId (c.world);
        else
            EXPECT_GT (level, 1e-3) << halc::worldId (c.world) << " hold " << c.hold;
        for (const float envelope : w.pews.envelope)
            EXPECT_EQ (envelope, 0.0f) << "no pew above Nyquist";
        EXPECT_GT (rig.noteOns().size(), 20u) << "the notes are still sent";
    }
}

TEST (Water, PewVoices)
{
    struct Case { int world; int key; double rate; bool starts; };
    const Case cases[] = {
        { halc::iceWorld, 45, 48000.0, true },     // 110 Hz: a chirp from 1320 Hz down to 440 Hz
        { halc::iceWorld, 92, 48000.0, true },     // 12 f = 19.9 kHz, still below 21.6 kHz
        { halc::iceWorld, 100, 48000.0, false },   // 12 f = 31.6 kHz
        { halc::iceWorld, 92, 44100.0, false },    // but 0.45 x 44.1 kHz is only 19.8 kHz
        { halc::radioWorld, 120, 48000.0, true },  // 2 f = 16.7 kHz
        { halc::radioWorld, 125, 48000.0, false }, // 2 f = 22.4 kHz
    };
    for (const auto& c : cases)
    {
        WaterRig rig (c.rate, 1, c.world);
        auto& w = *rig.water;
        const int m = 3;
        w.modes[m].key = c.key;
        w.pews.envelope[0] = 0.5f; // the quietest voice is taken: here voice 1
        w.startPew (m, 0.8f);
        const auto p = pewAt (w, 1);
        if (! c.starts)
        {
            EXPECT_EQ (p.envelope, 0.0f) << c.key;
            EXPECT_EQ (p.beepCountdown, 0);
            continue;
        }
        const double f = 440.0 * std::pow (2.0, (c.key - 69) / 12.0);
        const bool radio = c.world == halc::radioWorld;
        EXPECT_FLOAT_EQ (p.increment, (float) (2.0 * M_PI * (radio ? 2.0 : 4.0) * f / c.rate));
        EXPECT_EQ (p.bend, radio ? 0.0f : 1.0f);
        EXPECT_EQ (p.envelope, radio ? 0.0f : 1.0f);
        EXPECT_EQ (p.beepCountdown, radio ? (int) (0.12f * (float) c.rate) : 0);
        EXPECT_FLOAT_EQ (p.amplitude, 0.8f * (radio ? 0.05f : 0.035f));
        EXPECT_EQ (p.decay, radio ? w.beepDecay : w.pewDecay);
        const float o = 0.15f + 0.7f * 3.0f / 5.0f;
        EXPECT_FLOAT_EQ (p.leftGain, std::sqrt (1.0f - o));
        EXPECT_FLOAT_EQ (p.rightGain, std::sqrt (o));
        EXPECT_EQ (w.pews.envelope[0], 0.5f);
    }

    // A radio beep holds for 120 ms and then dies within a few milliseconds;
    // an ice chirp fades over about half a second.
    WaterRig radio (48000.0, 1, halc::radioWorld);
    radio.water->startPew (0, 1.0f);
    const float& beep = radio.water->pews.envelope[0];
    radio.water->flowOffset = -5.0f;
    float lastEnvelope = 0.0f;
    for (int k = 0; k < 5760; ++k)
    {
        radio.render (1);
        EXPECT_GE (beep, lastEnvelope);
        lastEnvelope = beep;
    }
    EXPECT_GT (beep, 0.99f);
    radio.render (48 * 40);
    EXPECT_LT (beep, 1e-4f);

    WaterRig ice (48000.0, 1, halc::iceWorld);
    ice.water->flowOffset = -5.0f;
    ice.water->startPew (5, 1.0f);
    ice.render (24000);
    EXPECT_NEAR (ice.water->pews.envelope[0], std::exp (-1.0), 0.01);
    EXPECT_LT (ice.water->pews.bend[0], 0.01f);
}

// The pews render side by side, and skip the silence check where no pew can
// cross it within a span: the output must be, bit for bit, what stepping
// each pew alone renders, for chirps and beeps, voices taken from sounding
// pews, pews falling silent mid-span and any chunk length.
TEST (Water, PewsRenderExactlyWhatEachPewAloneWould)
{
    struct Case { int world; int starts; int gap; int maxChunk; };
    const Case cases[] = {
        { halc::iceWorld, 12, 14400, 1024 }, // more starts than voices, 0.3 s apart
        { halc::iceWorld, 9, 2400, 37 },
        { halc::radioWorld, 10, 4000, 100 }, // beeps overlapping
        { halc::radioWorld, 6, 300, 1 },
    };
    for (const auto& c : cases)
    {
        WaterRig rig (48000.0, 5, c.world);
        auto& w = *rig.water;
        w.bedCoef = 0.0f; // no bed: the output is the pews alone
        for (auto& m : w.modes)
            m.key = 127; // the walk's plucks start no pew

        // Each pew stepped on its own, as the water once stepped them.
        Pew ref[Water::numPews];
        std::vector<float> expectL, expectR;
        auto step = [&] (int n) {
            for (int i = 0; i < n; ++i)
            {
                float l = 0.0f, r = 0.0f;
                for (auto& p : ref)
                {
                    if (! (p.envelope >= 1e-4f || p.beepCountdown > 0))
                        continue;
                    p.bend *= w.bendDecay;
                    p.phase += p.increment * (1.0f + 2.0f * p.bend);
                    if (p.phase >= halc::twoPi)
                        p.phase -= halc::twoPi;
                    if (p.beepCountdown > 0)
                    {
                        p.envelope += (1.0f - p.envelope) * w.beepAttack;
                        --p.beepCountdown;
                    }
                    else
                    {
                        p.envelope *= p.decay;
                    }
                    const float out = halc::fastSine (p.phase) * p.envelope * p.amplitude;
                    l += out * p.leftGain;
                    r += out * p.rightGain;
                }
                expectL.push_back (l);
                expectR.push_back (r);
            }
        };

        for (int k = 0; k < c.starts; ++k)
        {
            const int m = k % Water::numModes;
            w.modes[m].key = 45 + (7 * k) % 36;
            w.startPew (m, 0.3f + 0.05f * (float) k);
            w.modes[m].key = 127;
            // The reference takes the quietest of its voices: the water must
            // have started that one.
            Pew* voice = &ref[0];
            for (auto& p : ref)
                if (p.envelope < voice->envelope)
                    voice = &p;
            *voice = pewAt (w, (int) (voice - ref));
            rig.render (c.gap, c.maxChunk);
            step (c.gap);
        }
        rig.render (48000 * 5, c.maxChunk); // until every pew has fallen silent
        step (48000 * 5);

        ASSERT_EQ (rig.left.size(), expectL.size());
        size_t differ = expectL.size();
        float loudest = 0.0f;
        for (size_t i = 0; i < expectL.size() && differ == expectL.size(); ++i)
        {
            if (std::memcmp (&rig.left[i], &expectL[i], sizeof (float)) != 0
                || std::memcmp (&rig.right[i], &expectR[i], sizeof (float)) != 0)
                differ = i;
            loudest = std::max (loudest, std::abs (expectL[i]));
        }
        EXPECT_EQ (differ, expectL.size()) << halc::worldId (c.world) << " chunk " << c.maxChunk << ": "
                                           << rig.left[std::min (differ, expectL.size() - 1)] << " against "
                                           << expectL[std::min (differ, expectL.size() - 1)];
        EXPECT_GT (loudest, 0.01f) << "the pews sounded";
        for (int k = 0; k < Water::numPews; ++k)
        {
            EXPECT_EQ (w.pews.envelope[k], ref[k].envelope) << k;
            EXPECT_LT (w.pews.envelope[k], 1e-4f) << k;
        }
    }
}

TEST (Water, QuantisedPlucksLandOnTheGridAndAtMostEightWait)
{
    struct Case { double gridBeats; bool expectDrops; };
    const Case cases[] = { { 0.25, false }, { 8.0, true } };
    for (const auto& c : cases)
    {
        WaterRig rig (48000.0, 31, halc::meadow);
        auto& w = *rig.water;
        w.grid.quantise = true;
        w.grid.gridBeats = c.gridBeats;
        w.grid.beatPos = 0.0;
        w.grid.samplesPerBeat = 24000.0;
        w.grid.refSample = 0.0;
        w.flowOffset = 1.0f;
        const int64_t line = (int64_t) (c.gridBeats * 24000.0);
        int maxParked = 0;
        for (int k = 0; k < 48000 * 20 / 100; ++k)
        {
            rig.render (100, 100);
            maxParked = std::max (maxParked, w.parkedCount);
            int used = 0;
            for (const auto& p : w.parked)
                used += p.used ? 1 : 0;
            ASSERT_EQ (used, w.parkedCount);
        }
        EXPECT_LE (maxParked, 8);
        std::map<int64_t, int> perLine;
        for (const auto& e : rig.noteOns())
        {
            EXPECT_EQ (e.time % line, 0) << "note-on off the grid at " << e.time;
            ++perLine[e.time];
        }
        int fullest = 0;
        for (const auto& kv : perLine)
            fullest = std::max (fullest, kv.second);
        // A line sounds its parked plucks and perhaps one drawn right on it.
        EXPECT_LE (fullest, 9);
        if (c.expectDrops)
        {
            // Lines at 0, 4, 8, 12 and 16 s; at 12.5 plucks a second far more were drawn.
            EXPECT_EQ (maxParked, 8);
            EXPECT_LE (rig.noteOns().size(), 5u * 9u) << "plucks beyond eight are dropped";
        }
    }
}

TEST (Water, RenderIsIndependentOfChunkSplits)
{
    auto run = [] (int maxChunk) {
        WaterRig rig (48000.0, 44, halc::deepWorld);
        auto& w = *rig.water;
        w.grid.quantise = true;
        w.grid.gridBeats = 0.5;
        w.grid.samplesPerBeat = 22050.5;
        w.grid.beatPos = 0.3;
        w.grid.refSample = 1234.0;
        w.pressed = true;
        w.ringMode = 0;
        w.ringTarget = 0.6f;
        rig.render (48000 * 3, maxChunk);
        return std::make_tuple (rig.left, rig.right, rig.events.size(),
                                rig.events.empty() ? 0 : rig.events.back().time);
    };
    const auto whole = run (1024);
    for (int chunk : { 1, 37, 500 })
    {
        const auto split = run (chunk);
        EXPECT_TRUE (std::get<0> (whole) == std::get<0> (split)) << chunk;
        EXPECT_TRUE (std::get<1> (whole) == std::get<1> (split)) << chunk;
        EXPECT_EQ (std::get<2> (whole), std::get<2> (split)) << chunk;
        EXPECT_EQ (std::get<3> (whole), std::get<3> (split)) << chunk;
    }
}

TEST (Water, ReseedStartsTheWaterAfresh)
{
    // A water that has run, held and parked renders after a reseed exactly as
    // a new one with the same seed.
    WaterRig used (48000.0, 9, halc::iceWorld);
    used.water->pressed = true;
    used.water->ringMode = 1;
    used.water->ringTarget = 1.0f;
    used.water->grid.quantise = true;
    used.water->grid.gridBeats = 4.0;
    used.render (48000 * 2);
    ASSERT_GT (used.water->parkedCount, 0);
    used.water->reset (48000.0, 9);
    used.water->retuneModes();
    used.water->grid.quantise = false;
    EXPECT_EQ (used.water->parkedCount, 0);
    EXPECT_FALSE (used.water->pressed);
    EXPECT_EQ (used.water->ringMode, -1);
    EXPECT_EQ (used.water->walkMode, 1);
    const size_t from = used.left.size();
    used.render (48000 * 2);

    WaterRig fresh (48000.0, 9, halc::iceWorld);
    fresh.render (48000 * 2);
    EXPECT_TRUE (std::equal (fresh.left.begin(), fresh.left.end(), used.left.begin() + (long) from));
    EXPECT_TRUE (std::equal (fresh.right.begin(), fresh.right.end(), used.right.begin() + (long) from));
}

// The resonators run side by side in a bank that takes each Svf's
// coefficients: every lane must render the very samples the Svf would,
// prepared or not, across the water's cutoffs and resonances.
TEST (Water, TheResonatorBankRendersExactlyWhatEachFilterWould)
{
    struct Setting
    {
        double rate; // 0: never prepared
        float hz, q;
    };
    const Setting settings[] = {
        { 0.0, 130.0f, 0.985f }, { 48000.0, 65.4f, 0.591f }, { 48000.0, 523.25f, 3.94f },
        { 44100.0, 2000.0f, 31.52f }, { 96000.0, 43200.0f, 0.2f }, { 48000.0, 21600.0f, 2.46f },
    };
    Water::ResonatorBank bank;
    halc::Svf filters[6];
    for (int k = 0; k < 6; ++k)
    {
        auto& f = filters[k];
        const auto& s = settings[k];
        f.setType (halc::Svf::Type::bandpass);
        if (s.rate > 0.0)
            f.prepare (s.rate);
        f.setCutoffFrequency (s.hz);
        f.setResonance (s.q);
        bank.load (k, f);
        if (s.rate > 0.0)
            bank.s1[k] = bank.s2[k] = 0.0f; // prepared: states cleared, as prepare clears them
    }
    halc::Rng rng;
    for (int i = 0; i < 4000; ++i)
    {
        float x[Water::ResonatorBank::lanes] = {}, y[Water::ResonatorBank::lanes] = {};
        for (int k = 0; k < 6; ++k)
            x[k] = i % 1000 < 200 ? rng.white() : 0.0f; // bursts, then ringing out
        bank.step (x, y);
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ (y[k], filters[k].processSample (x[k])) << "lane " << k << " sample " << i;
    }
}
