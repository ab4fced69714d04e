/*
 * Tests how a world keeps its sample counter, stem rings and worlds in step. Preparing a world
 * already renders a five-second pre-roll, so a test starts with history in the rings and a counter
 * above zero. From there a test asks chunkLimit how far it may go and passes that length to
 * generateChunk, which moves the counter on and takes up requests and controls. Results are read
 * straight from the world's fields, or compared as one hash of the rings and pending events where
 * two runs must agree.
 */
#include "world/World.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "WorldTestSupport.h"


using namespace worldtest;
using halc::World;

namespace
{

// Renders `total` samples in chunks of at most `maxChunk`, never across a tick.
void render (World& w, int64_t total, int maxChunk)
{
    // The loop ends because chunkLimit grants at least one sample. At a tick it may grant less
    // than was asked, so what is left goes down by the granted length and not by maxChunk.
    for (int64_t left = total; left > 0;)
    {
        const int n = w.chunkLimit (std::min<int64_t> (left, maxChunk));
        w.generateChunk (n);
        left -= n;
    }
}

// A hash of every stem ring's whole content and of the pending events.
uint64_t hashWorld (const World& w)
{
    // Both channels go in at full ring length, so a single differing bit anywhere in the stored
    // history changes the result.
    uint64_t h = kFnvOffset;
    for (const auto& ring : w.rings)
    {
        h = fnv (h, ring.left.data(), ring.left.size() * sizeof (float));
        h = fnv (h, ring.right.data(), ring.right.size() * sizeof (float));
    }
    // Fields are hashed one by one, so padding bytes inside a slot can't make equal events differ.
    // Slots count in storage order: the same events held in other slots would give another hash.
    for (const auto& s : w.events.slots)
        if (s.used)
        {
            h = fnv (h, &s.time, sizeof s.time);
            h = fnv (h, &s.note, sizeof s.note);
            h = fnv (h, &s.velocity, sizeof s.velocity);
            h = fnv (h, &s.channel, sizeof s.channel);
            h = fnv (h, &s.isNoteOn, sizeof s.isNoteOn);
        }
    return h;
}
} // namespace

TEST (WorldFrame, NamesClampTheirIndex)
{
    const char* ids[] = { "meadow", "deep", "cave", "hearth", "ice", "radio" };
    const char* names[] = { "MEADOW", "DEEP", "CAVE", "HEARTH", "ICE", "RADIO" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (halc::worldId (i), ids[i]);
        EXPECT_STREQ (halc::worldName (i), names[i]);
    }
    // An index below the range gives the first entry and one above it the last, so neither call
    // reads outside the table.
    EXPECT_STREQ (halc::worldId (-3), "meadow");
    EXPECT_STREQ (halc::worldName (99), "RADIO");
}

TEST (WorldFrame, PrepareSizesRingsAndPreRoll)
{
    struct Case { double rate; int preRoll; int ringSize; };
    // The pre-roll is five seconds at each rate, such as 5 * 44100 = 220500. The ring sizes are
    // powers of two, 2^21 and 2^22, which is what lets size - 1 serve as an index mask.
    const Case cases[] = { { 48000.0, 240000, 2097152 }, { 44100.0, 220500, 2097152 }, { 96000.0, 480000, 4194304 } };
    for (const auto& c : cases)
    {
        auto w = preparedWorld (c.rate);
        EXPECT_EQ (w->preRollSamples, c.preRoll);
        for (const auto& ring : w->rings)
        {
            EXPECT_EQ (ring.size, c.ringSize);
            EXPECT_EQ (ring.mask, c.ringSize - 1);
            EXPECT_EQ ((int) ring.left.size(), c.ringSize);
            // The write position is the world's own sample counter, so a world sample is found in
            // a ring by masking its number.
            EXPECT_EQ (ring.writePos.load(), (int64_t) w->renderedSamples.load());
        }
        EXPECT_EQ (w->renderedSamples.load(), (uint64_t) c.preRoll);
        EXPECT_EQ (w->playPosition.load(), (double) c.preRoll);
    }
}

TEST (WorldFrame, BadSampleRateIsRefused)
{
    auto w = preparedWorld (48000.0);
    const auto rendered = w->renderedSamples.load();
    // A refusal must leave everything as it was. The unchanged counter also shows that no second
    // pre-roll was rendered.
    for (double bad : { 0.0, -44100.0, std::nan (""), (double) INFINITY, 1e12 })
    {
        w->prepare (bad, 512, halc::Controls {}, nullptr);
        EXPECT_EQ (w->sampleRate.load(), 48000.0);
        EXPECT_EQ (w->rings[0].size, 2097152);
        EXPECT_EQ (w->rings[0].mask, 2097151);
        EXPECT_EQ (w->renderedSamples.load(), rendered);
    }
}

TEST (WorldFrame, CounterNeverGoesBackAndPrepareRaisesItToATick)
{
    auto w = preparedWorld (48000.0);
    // 240000 is not a multiple of 1024: the next prepare starts at 240640
    render (*w, 1500 - (int64_t) (w->renderedSamples.load() % 1024) + 1024, 1024);
    const auto before = w->renderedSamples.load();
    // Rounds up to the next tick. The counter stands at 240000 + 2140 = 242140 here, which gives
    // 237 * 1024 = 242688; the second pre-roll then ends at 482688.
    const uint64_t boundary = (before + 1023) / 1024 * 1024;
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);
    EXPECT_EQ (w->renderedSamples.load(), boundary + 240000);
    EXPECT_EQ (w->reseedSample.load(), (int64_t) boundary);
    for (const auto& ring : w->rings)
        EXPECT_EQ (ring.writePos.load(), (int64_t) w->renderedSamples.load());
}

TEST (WorldFrame, ChunksNeverCrossATickBoundary)
{
    auto w = preparedWorld();
    // 5000 is longer than a tick, so that request can't be granted whole wherever the counter
    // stands.
    for (int step : { 1, 7, 333, 1024, 5000 })
    {
        const int n = w->chunkLimit (step);
        const auto start = w->renderedSamples.load();
        EXPECT_GE (n, 1);
        EXPECT_LE ((start % 1024) + (uint64_t) n, 1024u);
        w->generateChunk (n);
        EXPECT_EQ (w->renderedSamples.load(), start + (uint64_t) n);
    }
}

TEST (WorldFrame, ApplyWorldPutsEveryAgentInOneWorld)
{
    auto w = preparedWorld();
    // Runs one step past each end, so both kinds of bad number are covered.
    for (int world = -1; world <= 6; ++world)
    {
        w->applyWorld (world);
        // A world number outside 0..5 is the meadow.
        const auto expected = (world >= 0 && world <= 5) ? (halc::WorldIndex) world : halc::meadow;
        for (auto agentWorld : { w->wind.world, w->liveWind.world, w->wind.thunder.world, w->liveWind.thunder.world,
                                 w->rain.world, w->insects.world, w->water.world, w->horizon.world })
            EXPECT_EQ (agentWorld, expected) << world;
        // The raw number can be compared here and below because -1 and 6 act as world 0, which has
        // none of these traits.
        for (const auto& g : w->grips)
            EXPECT_EQ (g.heavy.load(), world == 1);
        EXPECT_EQ (w->wind.thunder.muffled(), world == 1 || world == 3 || world == 4);
        EXPECT_EQ (w->water.playsPews(), world == 4 || world == 5);
    }
}

TEST (WorldFrame, RequestedWorldIsTakenUpAtTheNextChunk)
{
    auto w = preparedWorld();
    w->requestedWorld.store (4);
    // Storing a request changes nothing by itself; the switch belongs to generateChunk, so a chunk
    // is never split between two worlds.
    EXPECT_EQ (w->currentWorld.load(), 0);
    w->generateChunk (w->chunkLimit (16));
    EXPECT_EQ (w->currentWorld.load(), 4);
    EXPECT_TRUE (w->worldMark);
    EXPECT_EQ (w->worldMarkId, 4);
    EXPECT_EQ (w->horizon.world, halc::iceWorld);
    // The coefficient of a one-pole low-pass at 150 Hz, about 0.01944 at this rate.
    EXPECT_NEAR (w->water.bedCoef, 1.0 - std::exp (-2.0 * M_PI * 150.0 / 48000.0), 1e-7);
    EXPECT_NEAR (w->horizon.band.getCutoffFrequency(), 2600.0f, 1e-3f);
    // A decay factor per sample with a time constant of 12 ms: 576 samples, so about 0.99827.
    EXPECT_NEAR (w->horizon.knockDecay, std::exp (-1.0 / (48000.0 * 0.012)), 1e-7);
}

TEST (WorldFrame, PerChunkInputsFollowTheControls)
{
    auto w = preparedWorld();
    w->controls.climate = 1.0f;      // c = 1
    w->controls.windStorm = 0.7f;    // effective 1.0 (clamped)
    w->controls.bugTrill = 0.3125f;  // 8 * 0.3125 = 2.5 rounds away from zero
    w->controls.waterOct = 1.0f;
    w->controls.waterRing = 0.5f;
    w->controls.passNear = 1.5f;     // not clamped
    w->generateChunk (w->chunkLimit (64));
    EXPECT_FLOAT_EQ (w->wind.storm, 1.0f);
    EXPECT_FLOAT_EQ (w->rain.storm, 1.0f);
    EXPECT_FLOAT_EQ (w->wind.levelOffset, 0.25f);
    // Rounding half to even would give 2 here, so this value tells the two rules apart.
    EXPECT_EQ (w->insects.trillers, 3);
    EXPECT_EQ (w->water.octave, 2);
    EXPECT_TRUE (w->water.dirty); // the modes follow at the next chunk
    EXPECT_FLOAT_EQ (w->water.ringQ, 0.985f);
    EXPECT_FLOAT_EQ (w->horizon.nearGain, 4.0f);
    EXPECT_FLOAT_EQ (w->horizon.trafficRate, 3.0f);
    w->generateChunk (w->chunkLimit (64));
    EXPECT_FALSE (w->water.dirty);
}

TEST (WorldFrame, DayOffsetStartsTheDayAtDusk)
{
    auto w = std::make_unique<World>();
    // Set ahead of prepare, which already renders the pre-roll.
    w->dayOffset.store (0.5f);
    w->prepare (48000.0, 512, halc::Controls {}, nullptr);
    w->reseedNow (5);
    w->generateChunk (w->chunkLimit (32));
    EXPECT_NEAR (w->dayFrac, 0.5f, 1e-6f);
    EXPECT_NEAR (w->horizon.dayBusy, 0.55f, 1e-6f); // daylight 0
}

TEST (WorldFrame, TimelinePicksTheLatestStartedEntry)
{
    halc::LensTimeline tl;
    tl.count = 2;
    tl.entries[0].start = 0;
    tl.entries[0].lens.root = 2;
    tl.entries[1].start = 300000; // beyond the pre-roll
    tl.entries[1].lens.root = 7;

    auto w = std::make_unique<World>();
    // The starts are compared with the world's sample counter, so after the pre-roll of 240000
    // samples only the first entry has begun.
    w->prepare (48000.0, 512, halc::Controls {}, &tl);
    EXPECT_EQ (w->timeline.count, 2);
    EXPECT_EQ (w->timeline.entries[1].start, 300000);
    EXPECT_EQ (w->lens.root, 2);
    EXPECT_EQ (w->insects.lens.root, 2);

    // An entry takes over at the first control step at or after its start.
    render (*w, 300000 - 240000, 1024);
    // Renders sample 300000 itself, the very start of the second entry.
    w->generateChunk (w->chunkLimit (1));
    EXPECT_EQ (w->insects.lens.root, 2) << "300000 is not a control step";
    // One control interval, sample by sample, is bound to meet a control step wherever it begins.
    render (*w, World::controlSamples, 1);
    EXPECT_EQ (w->insects.lens.root, 7);

    // the first entry rules until it starts
    tl.entries[0].start = 1000000;
    // With its start at 1000000, the only entry lies far beyond the pre-roll, yet its lens must
    // already apply.
    tl.entries[0].lens.root = 4;
    tl.count = 1;
    auto v = std::make_unique<World>();
    v->prepare (48000.0, 512, halc::Controls {}, &tl);
    EXPECT_EQ (v->insects.lens.root, 4);
}

TEST (WorldFrame, ExciteRingKeeps63AndItsOrder)
{
    auto w = std::make_unique<World>();
    halc::ExciteSlot out;
    // move the indices near the wrap first
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE (w->pushExcite ({ halc::Agent::wind, static_cast<halc::ExciteCommand> (i % 10), (float) i, 0.0f }));
        ASSERT_TRUE (w->popExcite (out));
    }
    int pushed = 0;
    for (int i = 0; i < 64; ++i)
        pushed += w->pushExcite ({ halc::Agent::rain, halc::ExciteCommand::rainDrops, (float) i, 0.5f }) ? 1 : 0;
    // The last push must be refused without harming those queued: the values 0 to 62 come back in
    // order below.
    EXPECT_EQ (pushed, 63);
    for (int i = 0; i < 63; ++i)
    {
        ASSERT_TRUE (w->popExcite (out));
        EXPECT_EQ (out.value, (float) i);
    }
    EXPECT_FALSE (w->popExcite (out));
}

// The same seed gives the same world. The agents take their per-chunk inputs
// (daylight, the rain's intensity, queued strikes) at the start of each chunk,
// so runs compare equal when they are cut into the same chunks; the agents'
// own tests show that they do not depend on how their calls are cut.
TEST (WorldFrame, DeterministicAcrossRuns)
{
    for (int world = 0; world < 6; ++world)
    {
        // 37 does not divide 1024, so those runs also contain the short chunks cut off at ticks.
        for (int split : { 1024, 37 })
        {
            auto a = preparedWorld (48000.0, 77, world);
            auto b = preparedWorld (48000.0, 77, world);
            render (*a, 48000, split);
            render (*b, 48000, split);
            EXPECT_EQ (hashWorld (*a), hashWorld (*b)) << world << " " << split;
        }
        // Only the seed differs, and the pre-roll alone must be enough to set the two worlds
        // apart.
        auto other = preparedWorld (48000.0, 78, world);
        auto a = preparedWorld (48000.0, 77, world);
        EXPECT_NE (hashWorld (*a), hashWorld (*other)) << world;
    }
}

TEST (WorldFrame, StemsAreFiniteAndSound)
{
    for (int world = 0; world < 6; ++world)
    {
        auto w = preparedWorld (48000.0, 5, world);
        for (int k = 0; k < World::numStems; ++k)
        {
            double energy = 0.0;
            const auto& ring = w->rings[k];
            // The stretch is the pre-roll, 240000 samples at this rate. It is shorter than the
            // ring, so none of it has been overwritten.
            const int64_t end = ring.writePos.load();
            for (int64_t t = end - 240000; t < end; ++t)
            {
                const float l = ring.left[(size_t) (t & ring.mask)];
                const float r = ring.right[(size_t) (t & ring.mask)];
                // A failed ASSERT leaves the whole test, so one bad sample doesn't flood the log,
                // but later stems and worlds then go unchecked.
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << world << " stem " << k;
                energy += (double) l * l + (double) r * r;
            }
            // every stem but the horizon, whose traffic comes and goes, makes
            // some sound over the five-second pre-roll
            if (k != 4)
            {
                EXPECT_GT (energy, 0.0) << world << " stem " << k;
            }
        }
    }
}
