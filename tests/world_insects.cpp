/*
 * Tests the insect chorus by itself and inside a whole World: its random draws, species, voices,
 * call timing, note events and sound. Rig stands in for the world: it sets the chunk start on the
 * chorus and the queue before each render, then gathers the audio and events. A test moves time
 * either by rendering with run or by calling the control tick through tickAt, and both share the
 * position held in base. Tests that need one known call hush the chorus first and then wake a
 * chosen insect by its countdown or a touch. The tests on a full World go through prepare,
 * chunkLimit and generateChunk and read the stems from the rings.
 */
#include "world/Insects.h"
#include "world/World.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::EventQueue;
using halc::Insects;
using halc::Lens;
using halc::World;

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The chorus on its own with its own queue, driven as the world drives it:
// voiced for the world first, then reseeded.
struct Rig
{
    std::unique_ptr<Insects> bugs = std::make_unique<Insects>();
    std::unique_ptr<EventQueue> queue = std::make_unique<EventQueue>();
    // World sample at which the next run begins. The vectors left and right just grow from the
    // first run, so their index equals a world sample only if nothing has moved base by hand or
    // through tickAt.
    int64_t base = 0;
    std::vector<float> left, right;
    std::vector<Event> events;

    explicit Rig (double rate = 48000.0, uint64_t seed = 13, int world = 0, int trillers = 2)
    {
        // The triller count must be in place before voicing and reset, because reset gives each
        // insect the species that speciesFor derives from it.
        bugs->trillers = trillers;
        setWorld (*bugs, world);
        bugs->applyVoiceAll();
        bugs->reset (rate, seed);
        bugs->queue = queue.get();
        bugs->channel = 3;
        bugs->level = 1.0f;
    }

    // Every insect rests for ever, silently.
    void hush()
    {
        // Clearing singing alone would not be enough: a fading tone, a click or the ringing
        // resonator would still sound. The note is left as it is and no note-off is queued, so
        // call this straight after construction, when every insect still holds noNote.
        for (auto& a : bugs->agents)
        {
            a.singing = false;
            a.waiting = false;
            a.countdown = 1e9f;
            a.fade = 0.0f;
            a.clickLevel = 0.0f;
            a.resY1 = a.resY2 = 0.0f;
        }
    }

    // Renders total samples in chunks whose sizes cycle through pattern, with the last one cut to
    // fit: 2500 samples at the default give 1024, 1024 and 452. Every size must be from 1 to 4096,
    // because the stack buffers hold 4096 samples and a size of 0 would never end the loop.
    void run (int64_t total, std::vector<int> pattern = { 1024 })
    {
        size_t p = 0;
        float l[4096], r[4096];
        while (total > 0)
        {
            const int n = (int) std::min<int64_t> (total, pattern[p++ % pattern.size()]);
            std::fill (l, l + n, 0.0f);
            std::fill (r, r + n, 0.0f);
            // The chorus and the queue each hold their own chunk start. Both get the same value
            // before render, so event times come out as world samples however the span is cut.
            bugs->chunkStart = base;
            queue->chunkBase = base;
            bugs->render (l, r, n);
            left.insert (left.end(), l, l + n);
            right.insert (right.end(), r, r + n);
            drain (*queue, events);
            base += n;
            total -= n;
        }
    }

    // Grid lines fall on multiples of gridBeats * 24000 samples, counted from world sample 0. One
    // beat is half a second at 48 kHz, and a grid of 0.5 beats has a line every 12000 samples.
    void grid (double gridBeats = 1.0)
    {
        bugs->grid.quantise = true;
        bugs->grid.gridBeats = gridBeats;
        bugs->grid.beatPos = 0.0;
        bugs->grid.samplesPerBeat = 24000.0;
        bugs->grid.refSample = 0.0;
    }

    // One control tick as if it fell on world sample t.
    void tickAt (int64_t t)
    {
        bugs->chunkStart = t;
        bugs->sampleIndex = 0;
        bugs->controlTick();
        // A countdown of 63 keeps a following run from ticking again on sample t, which base makes
        // the first sample it renders. Without it the same moment would get two control ticks.
        bugs->tickCountdown = 63;
        drain (*queue, events);
        base = t;
    }
};

// Checks that note-ons and note-offs pair up per key, each off after its on;
// returns the number of notes still sounding per key.
std::map<int, int> pairNotes (const std::vector<Event>& events)
{
    // Counts per key, since several insects can hold the same key at once. A key that was released
    // fully stays in the map with count 0.
    std::map<int, int> sounding;
    for (const auto& e : events)
    {
        int& n = sounding[e.note];
        if (e.on)
            ++n;
        else
        {
            EXPECT_GT (n, 0) << "note-off without a note-on, key " << e.note << " at " << e.time;
            --n;
        }
    }
    return sounding;
}

// Quarter tones whose key 0 lies in the insects' register, so calls snap to
// key 0 and to negative keys.
Lens keysAroundZero() { return microLens (24, 0, 3000.0, 1200.0); }
} // namespace

TEST (WorldInsects, ResetDrawsEveryInsectInOrder)
{
    Rig rig (48000.0, 21, 0, 2);
    const auto& b = *rig.bugs;

    halc::Rng probe, noise;
    // Repeats the seeding rule of reset by hand for seed 21. The second generator gets a different
    // seed derived from the same number, so click noise and insect draws do not share a sequence.
    const uint64_t i = 21ull * 0xBF58476D1CE4E5B9ull + 3;
    probe.seed (i);
    noise.seed (i ^ 0x05EA5EA5EA5EA5EAull);
    EXPECT_EQ (b.noise.s0, noise.s0);
    EXPECT_EQ (b.noise.s1, noise.s1);

    for (int k = 0; k < 8; ++k)
    {
        const auto& a = b.agents[k];
        EXPECT_EQ (a.species, b.speciesFor (k));
        // The expectations below draw from probe as they go, so their order is part of the test:
        // x, y, trait, vibrato phase, position, singing and countdown, seven draws for each
        // insect. Moving one line, or adding a draw to reset, shifts every later value. The pan
        // takes no draw, as it depends on k alone.
        EXPECT_EQ (a.x, probe.uniform());
        EXPECT_EQ (a.y, probe.uniform());
        EXPECT_EQ (a.trait, probe.uniform());
        EXPECT_FLOAT_EQ (a.vibPhase, probe.uniform() * 6.2831855f);
        EXPECT_FLOAT_EQ (a.pan, k / 7.0f);
        EXPECT_FLOAT_EQ (a.pos, 0.2f + 0.6f * probe.uniform());
        EXPECT_EQ (a.singing, probe.uniform() < 0.3f);
        // The first countdown comes from the rest range even for an insect that starts out
        // singing. The range belongs to the species, so the voice has to be applied before this
        // draw.
        EXPECT_FLOAT_EQ (a.countdown, a.restMin + probe.uniform() * (a.restMax - a.restMin));
        EXPECT_EQ (a.note, Insects::noNote);
        EXPECT_EQ (a.vel, 0.0f);
        EXPECT_EQ (a.tau, 6.0f);
        EXPECT_EQ (a.sigma, 0.22f);
        EXPECT_EQ (a.glow, 0.0f);
        EXPECT_FALSE (a.waiting);
        EXPECT_FALSE (a.skipGrid);
    }
    // Equal state after all 56 draws shows that reset took no extra number from the generator,
    // which comparing the insects alone would miss.
    EXPECT_EQ (b.rng.s0, probe.s0);
    EXPECT_EQ (b.tickCountdown, 0);
    // At 48 kHz a full fade takes 2880 samples (60 ms) and a Morse key edge 144 samples (3 ms). A
    // click falls to 1/e in 43.2 samples (0.9 ms).
    EXPECT_FLOAT_EQ (b.fadeRate, 1.0f / (0.06f * 48000.0f));
    EXPECT_FLOAT_EQ (b.clickDecay, std::exp (-1.0f / (0.0009f * 48000.0f)));
    EXPECT_FLOAT_EQ (b.unitRate, 1.0f / (0.003f * 48000.0f));
}

TEST (WorldInsects, FreshChorusIsDefinedBeforeItsFirstChunk)
{
    // The first reseed runs before any chunk wrote the inputs, and nothing
    // resets the level: a chorus built on memory full of garbage sings exactly
    // like one built on zeros.
    auto zeroed = std::make_unique<Insects>();
    // make_unique value-initialises, which could clear the memory and hide a member without an
    // initialiser. So the object is destroyed, its bytes are filled with a pattern, and a new one
    // is built in the same place without parentheses. The unique_ptr still owns that address and
    // later deletes the new object.
    auto dirty = std::make_unique<Insects>();
    dirty->~Insects();
    std::memset (static_cast<void*> (dirty.get()), 0xA5, sizeof (Insects));
    new (dirty.get()) Insects; // default-initialised: only the members' own initialisers
    EXPECT_EQ (dirty->level, 0.0f);
    EXPECT_EQ (dirty->trillers, 2);

    std::vector<float> out[2];
    int k = 0;
    for (auto* b : { zeroed.get(), dirty.get() })
    {
        b->reset (48000.0, 4);
        for (const auto& a : b->agents)
            EXPECT_EQ (a.note, Insects::noNote);
        float l[1024], r[1024];
        // 96 chunks of 1024 samples are just over two seconds, with no input written besides the
        // chunk start. Only the left channel is compared.
        for (int c = 0; c < 96; ++c)
        {
            std::fill (l, l + 1024, 0.0f);
            std::fill (r, r + 1024, 0.0f);
            b->chunkStart = c * 1024;
            b->render (l, r, 1024);
            out[k].insert (out[k].end(), l, l + 1024);
        }
        ++k;
    }
    EXPECT_TRUE (out[0] == out[1]);
    EXPECT_TRUE (allFinite (out[0], 1.0f));
}

TEST (WorldInsects, SpeciesFollowTheTrillerCount)
{
    // Rows are triller counts and columns are insects. Trillers fill insects 3 to 7 first and then
    // 0 to 2, so insect k is one when (k + 5) % 8 is below the count: with 6 trillers, insect 0
    // gives 5 and is in, insect 1 gives 6 and is not. The others are species 0 for insects 0 to 2
    // and species 1 for the rest.
    const int table[10][8] = {
        { 0, 0, 0, 1, 1, 1, 1, 1 }, // 0 trillers
        { 0, 0, 0, 2, 1, 1, 1, 1 },
        { 0, 0, 0, 2, 2, 1, 1, 1 },
        { 0, 0, 0, 2, 2, 2, 1, 1 },
        { 0, 0, 0, 2, 2, 2, 2, 1 },
        { 0, 0, 0, 2, 2, 2, 2, 2 },
        { 2, 0, 0, 2, 2, 2, 2, 2 },
        { 2, 2, 0, 2, 2, 2, 2, 2 },
        { 2, 2, 2, 2, 2, 2, 2, 2 }, // 8
        { 2, 2, 2, 2, 2, 2, 2, 2 }, // beyond 8 counts as 8
    };
    auto bugs = std::make_unique<Insects>();
    for (int t = 0; t <= 9; ++t)
    {
        bugs->trillers = t;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (bugs->speciesFor (k), table[t][k]) << t << " trillers, agent " << k;
    }
    // A negative count is treated as 0, just as a count above 8 is treated as 8.
    bugs->trillers = -3;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (bugs->speciesFor (k), table[0][k]);
}

TEST (WorldInsects, NewTrillerCountReachesEachInsectWhenItFallsSilent)
{
    Rig rig (48000.0, 8, 0, 0);
    auto& b = *rig.bugs;
    for (int k = 0; k < 8; ++k)
        EXPECT_NE (b.agents[k].species, 2);

    b.trillers = 8;
    bool wasSinging[8];
    int changed = 0;
    // 30 seconds make 22500 ticks of 64 samples. Only the control tick runs, with no rendering,
    // because songs begin and end there when the grid is off.
    for (int tick = 0; tick < 48000 * 30 / 64; ++tick)
    {
        // The state is copied before each tick, so a species change can be tied to the very tick
        // in which the song ended.
        for (int k = 0; k < 8; ++k)
            wasSinging[k] = b.agents[k].singing;
        const int before[8] = { b.agents[0].species, b.agents[1].species, b.agents[2].species, b.agents[3].species,
                                b.agents[4].species, b.agents[5].species, b.agents[6].species, b.agents[7].species };
        const float oldX[8] = { b.agents[0].x, b.agents[1].x, b.agents[2].x, b.agents[3].x,
                                b.agents[4].x, b.agents[5].x, b.agents[6].x, b.agents[7].x };
        rig.tickAt (tick * 64);
        for (int k = 0; k < 8; ++k)
        {
            const auto& a = b.agents[k];
            if (a.species == before[k])
                continue;
            ++changed;
            // only an insect that just fell silent changes, with new traits
            EXPECT_TRUE (wasSinging[k] && ! a.singing && ! a.waiting) << k;
            EXPECT_EQ (a.species, 2);
            EXPECT_NE (a.x, oldX[k]);
            EXPECT_EQ (a.restMin, 6.0f);
        }
    }
    // Each insect changes exactly once: after it has become a triller its species matches the new
    // count, and later songs leave it alone.
    EXPECT_EQ (changed, 8);
}

TEST (WorldInsects, VoicesPerWorldAndSpecies)
{
    struct Case
    {
        // Zeros in the glide and click columns mean that the model does not use them. They are
        // compared only for model 4 (glides) and model 1 (clicks).
        int world, species, model;
        float carrier, rate, duty, gain, vibHz, vibDepth, glideFrom, glideTo;
        float clickPerSecond, clickCentre, clickDamping;
    };
    // traits x 0.5, y 0.25, trait 0.5
    const Case cases[] = {
        { 0, 0, 0, 2450, 37.5f, 0.68f, 1.25f, 5.0f, 0.004f, 0, 0, 0, 0, 0 },
        { 0, 1, 0, 4750, 18.75f, 0.55f, 1.0f, 5.0f, 0.004f, 0, 0, 0, 0, 0 },
        { 0, 2, 0, 3300, 46.0f, 0.88f, 0.8f, 1.3f, 0.01f, 0, 0, 0, 0, 0 },
        { 1, 0, 1, 2450, 37.5f, 0.68f, 6.25f, 5.0f, 0.004f, 0, 0, 65.0f, 3750.0f, 0.6f },
        { 1, 1, 3, 4750, 41.25f, 0.1f, 3.8f, 5.0f, 0.004f, 0, 0, 0, 0, 0 },
        { 1, 2, 2, 3300, 46.0f, 0.88f, 1.5f, 0.95f, 0.055f, 0, 0, 0, 0, 0 },
        { 2, 0, 4, 5750, 11.5f, 0.25f, 2.2f, 5.0f, 0.004f, 1.5f, 0.7f, 0, 0, 0 },
        { 2, 1, 1, 4750, 18.75f, 0.55f, 1.8f, 5.0f, 0.004f, 0, 0, 12.25f, 2250.0f, 1.0f },
        { 2, 2, 4, 4250, 20.0f, 0.5f, 1.0f, 1.3f, 0.01f, 0.8f, 1.3f, 0, 0, 0 },
        { 3, 0, 5, 4200, 28.0f, 0.55f, 1.3f, 5.0f, 0.004f, 0, 0, 0, 0, 0 },
        { 3, 1, 5, 4200, 28.0f, 0.55f, 1.3f, 5.0f, 0.004f, 0, 0, 0, 0, 0 },
        { 3, 2, 3, 2950, 42.5f, 0.85f, 0.8f, 1.3f, 0.01f, 0, 0, 0, 0, 0 },
        { 4, 0, 4, 850, 3.5f, 0.35f, 1.1f, 5.0f, 0.004f, 1.25f, 0.85f, 0, 0, 0 },
        { 4, 1, 4, 1250, 10.0f, 0.8f, 0.85f, 5.0f, 0.004f, 1.05f, 0.9f, 0, 0, 0 },
        { 4, 2, 6, 425, 46.0f, 0.88f, 0.85f, 4.5f, 0.012f, 0, 0, 0, 0, 0 },
        { 5, 0, 4, 2250, 6.0f, 0.6f, 1.4f, 5.0f, 0.004f, 0.7f, 1.4f, 0, 0, 0 },
        { 5, 1, 4, 1850, 3.75f, 0.7f, 1.2f, 5.0f, 0.004f, 1.3f, 0.8f, 0, 0, 0 },
        { 5, 2, 7, 700, 10.0f, 0.88f, 0.9f, 1.3f, 0.01f, 0, 0, 0, 0, 0 },
    };
    const float sr = 44100.0f;
    for (const auto& c : cases)
    {
        auto bugs = std::make_unique<Insects>();
        setWorld (*bugs, c.world);
        bugs->reset (sr, 1);
        // A copy of the insect, so the traits and song state set below do not touch the chorus.
        // applyVoice takes it by reference and works from the world that setWorld chose.
        auto a = bugs->agents[0];
        a.species = c.species;
        a.x = 0.5f;
        a.y = 0.25f;
        a.trait = 0.5f;
        // the song in progress is not touched
        a.singing = true;
        a.countdown = 1.5f;
        a.carrierPhase = 2.0f;
        a.pulsePhase = 0.3f;
        a.note = 71;
        bugs->applyVoice (a);
        const auto where = ::testing::Message() << "world " << c.world << " species " << c.species;

        EXPECT_EQ (a.model, c.model) << where;
        EXPECT_FLOAT_EQ (a.freq, c.carrier) << where;
        // The carrier and vibrato increments are radians per sample and the pulse increment is
        // cycles per sample. For 2450 Hz at 44100 Hz the carrier step is about 0.349, and 37.5
        // pulses per second give about 0.00085.
        EXPECT_NEAR (a.carrierInc * sr / kTwoPi, c.carrier, 1e-3 * c.carrier) << where;
        EXPECT_NEAR (a.pulseInc * sr, c.rate, 1e-4) << where;
        EXPECT_FLOAT_EQ (a.duty, c.duty) << where;
        EXPECT_FLOAT_EQ (a.gain, c.gain) << where;
        EXPECT_NEAR (a.vibInc * sr / kTwoPi, c.vibHz, 1e-4) << where;
        EXPECT_FLOAT_EQ (a.vibDepth, c.vibDepth) << where;
        if (c.model == 4)
        {
            EXPECT_EQ (a.glideFrom, c.glideFrom) << where;
            EXPECT_EQ (a.glideTo, c.glideTo) << where;
        }
        if (c.model == 1)
        {
            EXPECT_NEAR (a.clickChance * sr, c.clickPerSecond, 1e-3) << where;
            // e is the pole radius of the click resonator, with a bandwidth of damping times
            // centre. For 3750 Hz and 0.6 that is 2250 Hz, so e is about 0.852, resA2 about 0.726
            // and resGain about 0.148.
            const float e = std::exp (-c.clickDamping * 3.1415927f * c.clickCentre / sr);
            EXPECT_NEAR (1.0f - a.resGain, e, 1e-5f) << where;
            EXPECT_NEAR (a.resA2, e * e, 1e-5f) << where;
            EXPECT_NEAR (a.resA1, 2.0f * e * std::cos (6.2831853f * c.clickCentre / sr), 1e-5f) << where;
        }
        EXPECT_TRUE (a.singing) << where;
        EXPECT_EQ (a.countdown, 1.5f) << where;
        EXPECT_EQ (a.carrierPhase, 2.0f) << where;
        EXPECT_EQ (a.pulsePhase, 0.3f) << where;
        EXPECT_EQ (a.note, 71) << where;
    }

    // song and rest lengths belong to the species in every world
    struct Lengths { int species; float singMin, singMax, restMin, restMax; };
    for (const Lengths l : { Lengths { 0, 0.3f, 1.1f, 0.4f, 2.2f }, Lengths { 1, 0.5f, 2.2f, 0.8f, 4.5f }, Lengths { 2, 2.5f, 6.0f, 6.0f, 14.0f } })
        for (int world = 0; world < 6; ++world)
        {
            auto bugs = std::make_unique<Insects>();
            setWorld (*bugs, world);
            auto a = bugs->agents[0];
            a.species = l.species;
            bugs->applyVoice (a);
            EXPECT_EQ (a.singMin, l.singMin);
            EXPECT_EQ (a.singMax, l.singMax);
            EXPECT_EQ (a.restMin, l.restMin);
            EXPECT_EQ (a.restMax, l.restMax);
        }
}

TEST (WorldInsects, MorseUnitsSpellTheCall)
{
    const auto& m = Insects::morse();
    // A letter ends with three silent units and a space adds four more. The total is 14 (C) + 16
    // (Q) + 4 + 10 (H) + 8 (A) + 12 (L) + 14 (C) + 4 = 82, so the last C ends at unit 74 and seven
    // silent units close the table.
    ASSERT_EQ (m.count, 82);
    EXPECT_EQ (&m, &Insects::morse()); // built once
    int ones = 0;
    for (int i = 0; i < m.count; ++i)
        ones += m.units[i];
    EXPECT_EQ (ones, 40); // C 8, Q 10, H 4, A 4, L 6, C 8
    const uint8_t c[14] = { 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0 }; // dash dot dash dot
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (m.units[i], c[i]) << i;
    // after Q (14 + 16 units) a space: seven silent units in all
    for (int i = 27; i < 34; ++i)
        EXPECT_EQ (m.units[i], 0) << i;
    EXPECT_EQ (m.units[34], 1); // H begins
    for (int i = 75; i < 82; ++i)
        EXPECT_EQ (m.units[i], 0) << i;
}

TEST (WorldInsects, MorseKeyRestartsTheTextAtEverySong)
{
    Rig rig (48000.0, 5, 5, 8); // radio, every insect a triller
    auto& b = *rig.bugs;
    rig.hush();
    auto& a = b.agents[0];
    ASSERT_EQ (a.model, Insects::morseKey);
    a.countdown = 0.0f; // sings at the first tick
    const auto& m = Insects::morse();
    // Samples per Morse unit. pulseInc counts units per sample here and pace scales it, so at 10
    // units per second and a pace of 1 a unit lasts 4800 samples.
    const double unit = 1.0 / (double) (a.pulseInc * b.pace);

    auto checkKeying = [&] (int64_t start, int units) {
        for (int j = 0; j < units; ++j)
        {
            // The window leaves out 300 samples at the start of a unit, since the key needs 144
            // samples to open or close, and 60 at its end to absorb rounding of the unit length.
            // Event times index left directly because this rig starts at world sample 0 and never
            // skips.
            const auto from = (size_t) (start + (int64_t) (j * unit) + 300);
            const auto to = (size_t) (start + (int64_t) ((j + 1) * unit) - 60);
            float peak = 0.0f;
            for (size_t s = from; s < to; ++s)
                peak = std::max (peak, std::abs (rig.left[s]));
            if (m.units[j])
            {
                EXPECT_GT (peak, 0.04f) << "unit " << j;
            }
            else
            {
                // Silence must be exactly zero, so the key has to close completely and the seven
                // hushed insects must add nothing.
                EXPECT_EQ (peak, 0.0f) << "unit " << j;
            }
        }
    };

    rig.run ((int64_t) (unit * 20));
    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (rig.events[0].time, 0);
    checkKeying (0, 18);

    // a rest, then a new song: the text starts again from its first unit
    a.countdown = 0.0f;
    // The zero countdown ends the song at the next tick, and 12800 samples give its 2880-sample
    // fade time to finish. The tick also draws a new rest of at least 6 seconds, so the countdown
    // has to be cleared again before the second song.
    rig.run (64 * 200);
    EXPECT_FALSE (a.singing);
    a.countdown = 0.0f;
    rig.run ((int64_t) (unit * 20));
    ASSERT_EQ (rig.events.size(), 3u);
    EXPECT_FALSE (rig.events[1].on);
    ASSERT_TRUE (rig.events[2].on);
    checkKeying (rig.events[2].time, 18);
}

TEST (WorldInsects, CallsStartOnTheGrid)
{
    struct Case
    {
        bool quantise;
        bool touched;
        int64_t due;       // the tick that starts the call
        int64_t starts;    // when it sounds
    };
    const Case cases[] = {
        { true, false, 48000, 48000 },   // exactly on a line: at once
        { true, false, 47999, 48000 },   // one sample before: waits one sample
        { true, false, 48001, 72000 },   // just after: almost a full beat
        { false, false, 48001, 48001 },  // grid off
        { true, true, 48001, 48001 },    // a touched insect starts off the grid
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.hush();
        if (c.quantise)
            rig.grid();
        auto& a = rig.bugs->agents[4];
        // The touch lands exactly on insect 4, so that one is the nearest. It sets the countdown
        // to 0 like the other branch, but also marks the insect to skip the grid.
        if (c.touched)
            rig.bugs->provoke (a.pos, 1.0f, false);
        else
            a.countdown = 0.0f;
        rig.tickAt (c.due);

        const bool parked = c.starts != c.due;
        EXPECT_EQ (a.waiting, parked) << c.due;
        EXPECT_EQ (a.singing, ! parked) << c.due;
        EXPECT_EQ (rig.events.empty(), parked) << c.due;
        // The song length is already drawn when the call is parked, so the countdown now holds
        // song time and not rest time.
        const float songLeft = a.countdown;
        if (parked)
        {
            EXPECT_EQ (a.startSample, c.starts);
            // the song's countdown does not run while parked
            rig.run (c.starts - c.due);
            EXPECT_TRUE (a.waiting);
            EXPECT_EQ (a.countdown, songLeft);
            EXPECT_TRUE (std::all_of (rig.left.begin(), rig.left.end(), [] (float x) { return x == 0.0f; }));
        }
        // 2000 samples are about 42 ms, well below the shortest song of 0.3 seconds, so the insect
        // must still be singing afterwards. The mark to skip the grid is used up by the start.
        rig.run (2000);
        ASSERT_FALSE (rig.events.empty()) << c.due;
        EXPECT_TRUE (rig.events[0].on);
        EXPECT_EQ (rig.events[0].time, c.starts) << c.due;
        EXPECT_TRUE (a.singing);
        EXPECT_FALSE (a.skipGrid);
    }
}

TEST (WorldInsects, ProvokeWakesTheNearest)
{
    auto place = [] (Rig& rig) {
        rig.hush();
        // Insects 2 and 3 share a position to make a tie, and insect 6 lies close to insect 1, so
        // that the nearest and the second nearest can be told apart.
        const float pos[8] = { 0.1f, 0.3f, 0.5f, 0.5f, 0.7f, 0.9f, 0.35f, 0.02f };
        for (int k = 0; k < 8; ++k)
            rig.bugs->agents[k].pos = pos[k];
    };

    // a resting insect sings at the next tick, off the grid
    {
        Rig rig;
        place (rig);
        rig.grid();
        rig.bugs->provoke (0.31f, 1.0f, false);
        EXPECT_TRUE (rig.bugs->agents[1].skipGrid);
        EXPECT_EQ (rig.bugs->agents[1].countdown, 0.0f);
        EXPECT_EQ (rig.bugs->agents[6].countdown, 1e9f); // not strong: only one
        rig.tickAt (48001);
        EXPECT_TRUE (rig.bugs->agents[1].singing);
        EXPECT_FALSE (rig.bugs->agents[1].waiting);
        ASSERT_EQ (rig.events.size(), 1u);
        EXPECT_EQ (rig.events[0].time, 48001);
    }
    // a singing insect sings longer: (amount / 2 + 1 / 2) / 2 seconds
    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        Rig rig;
        place (rig);
        rig.bugs->agents[4].singing = true;
        rig.bugs->agents[4].countdown = 1.0f;
        rig.bugs->provoke (0.72f, amount, false);
        // The extension is 0.25 seconds for the lightest touch, 0.375 for an amount of 0.5 and 0.5
        // seconds for a full one.
        EXPECT_FLOAT_EQ (rig.bugs->agents[4].countdown, 1.0f + (amount * 0.5f + 0.5f) * 0.5f);
    }
    // a parked call starts at the next sample
    {
        Rig rig;
        place (rig);
        rig.grid();
        rig.bugs->agents[5].countdown = 0.0f;
        rig.tickAt (48001);
        ASSERT_TRUE (rig.bugs->agents[5].waiting);
        rig.bugs->provoke (0.95f, 1.0f, false);
        // Moves time to a sample where no tick is due, long before the grid line at 72000. A start
        // within this single sample shows that a parked call is checked on every sample and need
        // not wait for a control tick.
        rig.base = 48010;
        rig.run (1);
        ASSERT_EQ (rig.events.size(), 1u);
        EXPECT_EQ (rig.events[0].time, 48010);
        EXPECT_TRUE (rig.bugs->agents[5].singing);
    }
    // strong touches above 0.7 wake the second nearest too; ties go to the lower index
    struct Strong { float x, amount; bool strong; int first, second; };
    // A second insect wakes only if the strong flag is set and the amount is above 0.7, so exactly
    // 0.7 or a missing flag wakes one. At x 0.33, insect 6 is 0.02 away and insect 1 is 0.03 away,
    // hence 6 comes first. A second of -1 matches no insect.
    for (const Strong s : { Strong { 0.5f, 1.0f, true, 2, 3 }, Strong { 0.5f, 0.7f, true, 2, -1 }, Strong { 0.5f, 0.9f, false, 2, -1 },
                            Strong { 0.33f, 0.8f, true, 6, 1 }, Strong { 0.0f, 1.0f, true, 7, 0 } })
    {
        Rig rig;
        place (rig);
        rig.bugs->provoke (s.x, s.amount, s.strong);
        for (int k = 0; k < 8; ++k)
        {
            const bool woken = rig.bugs->agents[k].skipGrid;
            EXPECT_EQ (woken, k == s.first || k == s.second) << "x " << s.x << " agent " << k;
        }
    }
}

TEST (WorldInsects, ThunderHushesTheChorus)
{
    Rig rig;
    auto& b = *rig.bugs;
    rig.hush();
    b.levelTarget = 0.05f;
    // 2250 ticks are three seconds, one time constant. The level falls from 1 to 0.05 + 0.95 *
    // 0.368, about 0.40, and after 18 seconds only about 0.002 of the way is left.
    const int ticks = (int) (3.0 * 48000.0 / 64.0);
    for (int t = 0; t < ticks; ++t)
        rig.tickAt (t * 64);
    // three-second smoothing
    EXPECT_NEAR (b.level, 0.05f + 0.95f * std::exp (-1.0f), 0.01f);
    for (int t = ticks; t < ticks * 6; ++t)
        rig.tickAt (t * 64);
    EXPECT_NEAR (b.level, 0.05f, 0.01f);

    // new calls are quieter: velocity (gain * 60 * level + 40)
    auto& a = b.agents[0];
    a.countdown = 0.0f;
    rig.tickAt (ticks * 6 * 64);
    ASSERT_FALSE (rig.events.empty());
    // The cast cuts the fraction: a gain of 1.25 at level 0.05 gives 3.75 + 40, so velocity 43.
    // The 40 is the floor for a silent level.
    EXPECT_EQ (rig.events.back().velocity, (int) (a.gain * 60.0f * b.level + 40.0f));
    EXPECT_LE (rig.events.back().velocity, 45);

    // and resting insects come back far more slowly
    auto restAfter = [] (float level) {
        // Counts the ticks a one-second rest takes at a fixed level. Level and target are set
        // alike so that smoothing does not move it, and the cap on t stops the loop if the insect
        // never sings.
        Rig r;
        r.hush();
        r.bugs->level = level;
        r.bugs->levelTarget = level;
        auto& x = r.bugs->agents[1];
        x.countdown = 1.0f;
        int t = 0;
        while (! x.singing && t < 1000000)
            r.tickAt ((int64_t) (t++) * 64);
        return t;
    };
    EXPECT_GT (restAfter (0.05f), 2.5 * restAfter (1.0f));
}

TEST (WorldInsects, PositionsStayOnTheField)
{
    Rig rig;
    // A sigma far above the usual 0.22 throws the insects against both ends. The exact comparisons
    // below mean that a position is clamped to 0.02 or 0.98 and does not bounce back.
    for (auto& a : rig.bugs->agents)
        a.sigma = 200.0f;
    bool low = false, high = false;
    for (int t = 0; t < 20000; ++t)
    {
        rig.tickAt (t * 64);
        for (const auto& a : rig.bugs->agents)
        {
            ASSERT_GE (a.pos, 0.02f);
            ASSERT_LE (a.pos, 0.98f);
            low = low || a.pos == 0.02f;
            high = high || a.pos == 0.98f;
        }
    }
    EXPECT_TRUE (low && high);
}

TEST (WorldInsects, ClickModelDrawsOnlyWhatItUses)
{
    // The click draws from its own generator: u while singing, then v when a
    // click starts, then w whenever a click is still sounding.
    struct Case { bool singing; float chance, level, resY1; int draws; bool sounds; };
    const Case cases[] = {
        { false, 0.0f, 0.0f, 0.0f, 0, false },   // silent and rung out: nothing
        { false, 0.0f, 0.0f, 0.3f, 0, true },    // the resonator still rings
        { true, 0.0f, 0.0f, 0.0f, 1, false },    // singing, no click starts
        { true, 1.0f, 0.0f, 0.0f, 3, true },     // a click starts
        { true, 0.0f, 0.5f, 0.0f, 2, true },     // a click sounding while singing
        { false, 0.0f, 0.5f, 0.0f, 1, true },    // a click rings out after the song
    };
    for (const auto& c : cases)
    {
        Rig rig (48000.0, 3, 1, 0); // deep: agents 0..2 click
        rig.hush();
        auto& a = rig.bugs->agents[1];
        ASSERT_EQ (a.model, Insects::click);
        a.singing = c.singing;
        a.clickChance = c.chance;
        a.clickLevel = c.level;
        a.resY1 = c.resY1;
        // Keeps the control tick out of the one sample rendered, so the state set above reaches
        // the click code unchanged.
        rig.bugs->tickCountdown = 63;
        // A copy of the noise generator moved on by the expected number of draws. Equal states
        // afterwards prove the count without knowing the values, for example three draws (u, v, w)
        // when a click starts.
        halc::Rng probe = rig.bugs->noise;
        for (int i = 0; i < c.draws; ++i)
            probe.next();
        rig.run (1);
        EXPECT_EQ (rig.bugs->noise.s0, probe.s0) << c.singing << " " << c.chance << " " << c.level;
        EXPECT_EQ (rig.bugs->noise.s1, probe.s1);
        EXPECT_EQ (rig.left[0] != 0.0f, c.sounds);
    }
}

TEST (WorldInsects, EveryNoteOnGetsItsNoteOff)
{
    // A long, busy life in each world: changing triller counts, the grid on
    // and off, touches, world changes, and a tuning whose keys run through 0
    // and below.
    for (int world = 0; world < 6; ++world)
    {
        Rig rig (48000.0, 40 + (uint64_t) world, world, 2);
        auto& b = *rig.bugs;
        b.chorusGain = 2.0f;
        b.eagerRate = 2.0f;
        b.nightBoost = 1.4f;
        int keyZero = 0, negative = 0;
        for (int phase = 0; phase < 8; ++phase)
        {
            b.trillers = (phase * 3) % 9;
            b.pace = phase % 2 ? 2.0f : 0.5f;
            b.grid.quantise = phase % 3 != 0;
            b.grid.gridBeats = phase % 2 ? 0.25 : 1.0;
            // The tuning changes while calls are sounding. A note-off must therefore carry the key
            // stored at the note-on, because working it out again in the new lens could give
            // another key.
            b.lens = phase >= 4 ? keysAroundZero() : Lens {};
            if (phase == 6)
            {
                // The voices are applied again in the middle of songs, so this also checks that a
                // new world does not lose a note that is still owed.
                setWorld (b, (world + 1) % 6);
                b.applyVoiceAll();
            }
            for (int s = 0; s < 3; ++s)
            {
                rig.run (48000 * 2, { 1024, 333 });
                // Of the three touches in a phase only the middle one, with 0.9, is above 0.7 and
                // can wake two insects.
                b.provoke ((float) s / 3.0f, s % 2 ? 0.9f : 0.2f, true);
            }
        }
        for (const auto& e : rig.events)
        {
            EXPECT_EQ (e.channel, 3);
            keyZero += e.on && e.note == 0 ? 1 : 0;
            negative += e.on && e.note < 0 ? 1 : 0;
        }
        // Keys 0 and below are real notes, so they must never be mistaken for noNote. This count
        // makes sure that the run did reach such keys.
        EXPECT_GT (rig.events.size(), 200u) << world;
        EXPECT_GT (keyZero + negative, 0) << world;

        auto sounding = pairNotes (rig.events);
        // what still sounds is exactly the insects that owe a note-off
        std::map<int, int> owed;
        for (const auto& a : b.agents)
            if (a.note != Insects::noNote)
                ++owed[a.note];
        // owed[key] gives 0 for a key that no insect holds, so a key whose notes have all ended
        // must have a count of 0.
        for (const auto& [key, n] : sounding)
            EXPECT_EQ (n, owed[key]) << "world " << world << " key " << key;
    }
}

TEST (WorldInsects, CallsAreSnappedToTheLens)
{
    Lens major;
    major.root = 0;
    // The mask sets bits 0, 2, 4, 5, 7, 9 and 11, the steps of a major scale above the root.
    major.mask = 0x0AB5;
    for (int world = 0; world < 6; ++world)
    {
        Rig rig (48000.0, 2, world, 3);
        rig.bugs->lens = major;
        rig.run (48000 * 20);
        int ons = 0;
        for (const auto& e : rig.events)
            if (e.on)
            {
                ++ons;
                EXPECT_TRUE (major.inScale (e.note)) << e.note;
                EXPECT_GE (e.velocity, 40);
            }
        EXPECT_GT (ons, 10);
        // a singing insect rings the key of its note, not its nominal pitch
        for (const auto& a : rig.bugs->agents)
        {
            // An insect that reset put in the middle of a song has noNote: it sings without having
            // sent a note-on, so it has no key to compare with and owes no note-off.
            if (a.singing && a.note != Insects::noNote)
            {
                EXPECT_NEAR (a.carrierInc * 48000.0 / kTwoPi, major.keyHz (a.note), 1e-3 * major.keyHz (a.note));
            }
        }
    }
}

// The chorus does not depend on how a span is cut into chunks, also with
// calls parked across chunk ends.
TEST (WorldInsects, SplitInvariant)
{
    for (int world = 0; world < 6; ++world)
    {
        auto make = [world] {
            auto rig = std::make_unique<Rig> (48000.0, 17, world, 4);
            // A grid of half a beat makes calls wait across chunk ends, and the level glides from
            // 0.3 to 0.8, so anything that advances per chunk instead of per sample or tick would
            // show up.
            rig->grid (0.5);
            rig->bugs->pace = 1.7f;
            rig->bugs->level = 0.3f;
            rig->bugs->levelTarget = 0.8f;
            return rig;
        };
        auto a = make(), b = make(), c = make();
        a->run (48000 * 10, { 1024 });
        b->run (48000 * 10, { 37 });
        // The sizes include a single sample, the largest chunk run can take, and the values around
        // the 64-sample tick period. Samples are compared for exact equality, so the three rigs
        // must do the same float steps in the same order.
        c->run (48000 * 10, { 1, 4096, 500, 63, 64, 65 });
        EXPECT_TRUE (a->left == b->left && a->right == b->right) << world;
        EXPECT_TRUE (a->left == c->left && a->right == c->right) << world;
        EXPECT_TRUE (a->events == b->events) << world;
        EXPECT_TRUE (a->events == c->events) << world;
        EXPECT_GT (a->events.size(), 10u) << world;
    }
}

TEST (WorldInsects, FiniteUnderExtremeInputsAtEveryRate)
{
    enum LensKind { plain, wide, broken };
    struct Inputs { float levelTarget, nightBoost, chorusGain, eagerRate, pace; int trillers; LensKind lens; };
    const Inputs sets[] = {
        { 1.0f, 1.4f, 2.0f, 2.0f, 2.0f, 8, plain },
        { 0.05f, 0.6f, 0.0f, 0.5f, 0.5f, 0, plain },
        { 1.0f, 1.4f, 2.0f, 2.0f, 2.0f, 8, wide },
        { 1.0f, 1.4f, 2.0f, 2.0f, 0.5f, 3, wide },
        { 1.0f, 1.4f, 2.0f, 2.0f, 1.0f, 4, broken }, // a tuning holding NaN
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int world = 0; world < 6; ++world)
            for (const auto& s : sets)
            {
                Rig rig (rate, 29, world, s.trillers);
                auto& b = *rig.bugs;
                b.levelTarget = s.levelTarget;
                b.nightBoost = s.nightBoost;
                b.chorusGain = s.chorusGain;
                b.eagerRate = s.eagerRate;
                b.pace = s.pace;
                // The broken case also starts from the wide lens and then loses its reference
                // pitch to NaN, which must not get into the sound or the phases.
                if (s.lens != plain)
                    b.lens = sparseWideLens();
                if (s.lens == broken)
                    b.lens.refHz = std::nan ("");
                rig.run ((int64_t) (rate * 3));
                EXPECT_TRUE (allFinite (rig.left, 2.0f) && allFinite (rig.right, 2.0f))
                    << rate << " world " << world << " lens " << s.lens;
                for (const auto& a : b.agents)
                {
                    // A NaN phase fails this comparison too, so the check covers both wrapping and
                    // finiteness. The upper limit is two pi rounded to float, which a wrapped
                    // phase may equal.
                    EXPECT_GE (a.carrierPhase, 0.0f);
                    EXPECT_LE (a.carrierPhase, 6.2831855f);
                }
            }
}

TEST (WorldInsects, FiniteInTheWorldUnderExtremeControls)
{
    halc::Controls extreme;
    extreme.climate = 1.0f;
    extreme.climateSwing = 3.0f;
    extreme.windStorm = 1.0f;
    extreme.rainCell = 1.0f;
    extreme.rainReg = -2.0f;
    extreme.rainPlop = 5.0f;
    extreme.rainPlopPitch = 9.0f;
    extreme.bugChorus = 4.0f;
    extreme.bugEager = 4.0f;
    extreme.bugTrill = 2.0f;
    extreme.bugPace = -1.0f;
    extreme.grid.quantise = true;
    extreme.grid.gridBeats = 0.125;
    halc::LensTimeline wide;
    wide.count = 1;
    wide.entries[0].lens = sparseWideLens();

    for (int world = 0; world < 6; ++world)
    {
        auto w = std::make_unique<World>();
        // World and seed are requested before prepare, so the very first chunk belongs to them.
        // Odd worlds also get the wide tuning.
        w->requestedWorld.store (world);
        w->seedRequest.store (99);
        w->prepare (48000.0, 512, extreme, world % 2 ? &wide : nullptr);
        for (int64_t left = 48000; left > 0;)
        {
            // The world decides how far one chunk may go, so the loop asks again before each one
            // and generates just that many samples.
            const int n = w->chunkLimit (left);
            w->generateChunk (n);
            left -= n;
        }
        for (int stem : { 1, 2 })
        {
            const auto& ring = w->rings[stem];
            bool finite = true;
            float peak = 0.0f;
            for (size_t i = 0; i < ring.left.size(); ++i)
            {
                // Finiteness is tracked apart from the peak, because every comparison with NaN is
                // false and std::max would keep the old peak. The lower bound on the peak further
                // down stops a silent stem from passing.
                finite = finite && std::isfinite (ring.left[i]) && std::isfinite (ring.right[i]);
                peak = std::max ({ peak, std::abs (ring.left[i]), std::abs (ring.right[i]) });
            }
            EXPECT_TRUE (finite) << "world " << world << " stem " << stem;
            EXPECT_LT (peak, 10.0f) << "world " << world << " stem " << stem;
            EXPECT_GT (peak, 0.0f) << "world " << world << " stem " << stem;
        }
    }
}

// The voices' waveforms through the cheap sine against their exact forms, at
// every phase a voice holds. The phases themselves take the same float steps
// as with the exact forms (the vibrato keeps the library sine, so no note's
// pitch drifts), so this bound holds over every whole tone: the difference
// stays 90 dB below the waveform's peak.
TEST (WorldInsects, CheapWaveformsStayFarBelowHearing)
{
    struct Case
    {
        const char* name;
        float (*cheap) (float);
        double (*exact) (double);
        double from, to; // the phases the voices hold
    };
    const Case cases[] = {
        { "pulse window", Insects::hannWindow, [] (double q) { return 0.5 - 0.5 * std::cos (kTwoPi * q); }, 0.0, 1.0 },
        { "falling drone", Insects::droneWave,
          [] (double c) { return std::sin (c) + 0.35 * std::sin (2.0 * c) + 0.15 * std::sin (3.0 * c); }, 0.0, kTwoPi },
    };
    for (const auto& c : cases)
    {
        double peak = 0.0, gap = 0.0;
        // About a million phases over the range. Each is rounded to float before both forms use
        // it, so the gap shows only the error of the waveform and not that of the phase.
        const double step = (c.to - c.from) * 1.0e-6;
        for (double x = c.from; x <= c.to; x += step)
        {
            const auto phase = (float) x;
            const double exact = c.exact (phase);
            peak = std::max (peak, std::abs (exact));
            gap = std::max (gap, std::abs (c.cheap (phase) - exact));
        }
        // -90 dB is a ratio of about 0.0000316, so for the pulse window with its peak of 1 the gap
        // must stay below that value.
        EXPECT_LT (20.0 * std::log10 (gap / peak), -90.0) << c.name;
        // the ends of the range, where a fold or a rounding could slip
        EXPECT_NEAR (c.cheap ((float) c.from), c.exact ((float) c.from), 1.0e-6) << c.name;
        EXPECT_NEAR (c.cheap ((float) c.to), c.exact ((float) c.to), 1.0e-6) << c.name;
    }
}

// Golden hashes of stem 2 and the insects' notes from a fresh world, per
// world. The seed keeps the sky without lightning over the whole span, so the
// chorus depends only on the rain and on itself.
TEST (WorldInsects, GoldenStemAndNotes)
{
    const uint64_t golden[6] = { 0x472417ca0a30fa2dull, 0x8d43bf87429296e7ull, 0xa06839423cc8ca9bull,
                                0xf3845218c54ec2ceull, 0x72c05cc17339c6dbull, 0x4795a049233f2118ull };
    for (int world = 0; world < 6; ++world)
    {
        auto w = std::make_unique<World>();
        w->seedRequest.store (3);
        w->requestedWorld.store (world);
        w->prepare (48000.0, 512, halc::Controls {}, nullptr);
        std::vector<Event> events;
        // Collects events already queued by prepare before the first chunk is generated. Later
        // drains follow each chunk, which keeps the events in the order they enter the hash.
        drain (w->events, events, { 3 });
        const auto start = w->reseedSample.load();
        for (int64_t left = 48000 * 5; left > 0;)
        {
            const int n = w->chunkLimit (left);
            w->generateChunk (n);
            drain (w->events, events, { 3 });
            left -= n;
        }
        ASSERT_LE (w->rain.strikeTimer, 0.0f) << "a strike changes the chorus through the thunder";

        const auto end = (int64_t) w->renderedSamples.load();
        const auto& ring = w->rings[2];
        uint64_t h = kFnvOffset;
        float peak = 0.0f;
        for (int64_t t = start; t < end; ++t)
        {
            // The mask turns a world sample into a ring index. This holds only while the span from
            // start to end fits in the ring, since older samples are overwritten by newer ones.
            const float lr[2] = { ring.left[(size_t) (t & ring.mask)], ring.right[(size_t) (t & ring.mask)] };
            ASSERT_TRUE (std::isfinite (lr[0]) && std::isfinite (lr[1]));
            peak = std::max ({ peak, std::abs (lr[0]), std::abs (lr[1]) });
            // Hashes the raw bytes of each left and right pair, so a change in the last bit of one
            // sample changes the result. The audio goes in first and the notes after it, and the
            // golden values depend on that order.
            h = fnv (h, lr, sizeof lr);
        }
        for (const auto& e : events)
        {
            // The fields are copied to a plain array of 64-bit integers, so no padding bytes of
            // Event can reach the hash.
            const int64_t fields[5] = { e.time, e.note, e.velocity, e.channel, e.on ? 1 : 0 };
            h = fnv (h, fields, sizeof fields);
        }
        // Called only for its check that no note-off comes without a note-on. The counts are
        // dropped because notes may still be sounding when the span ends.
        pairNotes (events);
        EXPECT_GT (events.size(), 10u) << world;
        EXPECT_GT (peak, 0.01f) << world;
        EXPECT_LT (peak, 1.0f) << world;
        EXPECT_EQ (h, golden[world]) << "world " << world << " hash 0x" << std::hex << h;
    }
}
