// Same seed, same world: any split of a span into chunks renders the same
// stems and notes, a reseeded or re-prepared world sounds as a fresh one on
// that seed, and every strike of a chunk is heard.
#include "WorldTestSupport.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace worldtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr uint64_t kSeed = 0xD5EEDull;

struct Render
{
    uint64_t stem[2 * halc::World::numStems];
    std::vector<Event> events;

    Render() { std::fill (std::begin (stem), std::end (stem), kFnvOffset); }
    bool sameStems (const Render& o) const { return std::equal (std::begin (stem), std::end (stem), std::begin (o.stem)); }
};

// `total` samples after the pre-roll, in chunks of the sizes `next` gives
// (each cut at the world's tick boundaries, as the audio block cuts them).
Render renderSplit (int world, int64_t total, const std::function<int()>& next)
{
    auto w = preparedWorld (kRate, kSeed, world);
    std::vector<Event> preRoll;
    drain (w->events, preRoll); // the pre-roll's notes are not part of the span
    Render r;
    for (int64_t done = 0; done < total;)
    {
        int block = (int) std::min<int64_t> (next(), total - done);
        while (block > 0)
        {
            const int n = w->chunkLimit (block);
            w->generateChunk (n);
            // One running hash per stem side: the split must not matter.
            for (int k = 0; k < 2 * halc::World::numStems; ++k)
                r.stem[k] = fnv (r.stem[k], justWritten (*w, k, n).data(), sizeof (float) * (size_t) n);
            drain (w->events, r.events);
            block -= n;
            done += n;
        }
    }
    std::sort (r.events.begin(), r.events.end(), [] (const Event& a, const Event& b)
               { return std::make_tuple (a.time, a.on, a.channel, a.note, a.velocity)
                        < std::make_tuple (b.time, b.on, b.channel, b.note, b.velocity); });
    return r;
}

// The five stems of `w` from world sample `from`, `count` samples, interleaved per stem.
std::vector<float> ringStems (const halc::World& w, int64_t from, int64_t count)
{
    std::vector<float> out;
    out.reserve ((size_t) count * 10);
    for (const auto& ring : w.rings)
        for (int64_t t = from; t < from + count; ++t)
        {
            out.push_back (ring.left[(size_t) (t & ring.mask)]);
            out.push_back (ring.right[(size_t) (t & ring.mask)]);
        }
    return out;
}

void renderSeconds (halc::World& w, double seconds)
{
    for (auto left = (int64_t) (seconds * kRate); left > 0;)
    {
        const int n = w.chunkLimit (std::min<int64_t> (left, 300));
        w.generateChunk (n);
        left -= n;
    }
}

// The first sample at which two renders differ, or -1.
int64_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int64_t) i;
    return -1;
}
} // namespace

TEST (WorldDeterminism, AnySplitOfASpanRendersTheSameStemsAndNotes)
{
    const int64_t span = (int64_t) (4.0 * kRate);
    for (int world = 0; world < halc::numWorlds; ++world)
    {
        SCOPED_TRACE (halc::worldId (world));
        const auto whole = renderSplit (world, span, [] { return 1 << 30; });
        EXPECT_FALSE (whole.events.empty()) << "the span holds notes to compare";

        for (const int block : { 1, 17, 64, 256, 512, 4096 })
        {
            const auto split = renderSplit (world, span, [block] { return block; });
            EXPECT_TRUE (split.sameStems (whole)) << "blocks of " << block;
            EXPECT_TRUE (split.events == whole.events) << "blocks of " << block;
        }

        std::mt19937 rng ((unsigned) world + 1);
        std::uniform_int_distribution<int> size (1, 1500);
        const auto mixed = renderSplit (world, span, [&] { return size (rng); });
        EXPECT_TRUE (mixed.sameStems (whole)) << "a random mix of block sizes";
        EXPECT_TRUE (mixed.events == whole.events) << "a random mix of block sizes";
    }
}

TEST (WorldDeterminism, AReseededOrRePreparedWorldSoundsAsAFreshOneOnThatSeed)
{
    const int64_t span = (int64_t) (21.0 * kRate);
    constexpr uint64_t kNewSeed = 0x51DE5EEDull;
    for (int world = 0; world < halc::numWorlds; ++world)
    {
        SCOPED_TRACE (halc::worldId (world));

        // Fresh on the new seed, from its first sample.
        auto fresh = preparedWorld (kRate, kNewSeed, world);
        renderSeconds (*fresh, 21.0 - 5.0); // the pre-roll rendered the first five seconds
        const auto expected = ringStems (*fresh, 0, span);

        // Seven seconds on another seed, then the new one asked for.
        auto reseeded = preparedWorld (kRate, kSeed, world);
        renderSeconds (*reseeded, 7.0 + 11.0 / kRate);
        reseeded->seedRequest.store (kNewSeed);
        const auto askedAt = (int64_t) reseeded->renderedSamples.load();
        renderSeconds (*reseeded, 1.0);
        const auto from = reseeded->reseedSample.load();
        EXPECT_EQ (reseeded->seed.load(), kNewSeed);
        EXPECT_GE (from, askedAt);
        EXPECT_LT (from, askedAt + halc::World::controlSamples);
        renderSeconds (*reseeded, 21.0);
        EXPECT_EQ (firstDifference (ringStems (*reseeded, from, span), expected), -1) << "reseeded";

        // Prepared again for the new seed.
        auto again = preparedWorld (kRate, kSeed, world);
        renderSeconds (*again, 3.0 + 5.0 / kRate);
        again->seedRequest.store (kNewSeed);
        again->prepare (kRate, 512, halc::Controls {}, nullptr);
        const auto start = again->reseedSample.load();
        renderSeconds (*again, 21.0 - 5.0);
        EXPECT_EQ (firstDifference (ringStems (*again, start, span), expected), -1) << "prepared again";
    }
}

TEST (WorldDeterminism, EveryStrikeOfAControlStepIsHeard)
{
    auto w = preparedWorld (kRate, kSeed, halc::meadow);
    w->wind.thunder.releasePending (0.5f);
    renderSeconds (*w, 0.01);
    ASSERT_EQ (w->wind.thunder.pendingCount(), 0);

    // A double tap's strike and a storm's own in the same stretch.
    w->rain.pushStrike (0.1f);
    w->rain.pushStrike (0.9f);
    const int before = w->wind.thunder.pendingCount();
    renderSeconds (*w, (double) halc::World::controlSamples / kRate); // through the next control step
    EXPECT_EQ (before, 0);
    EXPECT_GT (w->wind.thunder.pendingCount(), halc::Thunder::boltBursts) << "both bolts are on their way";
    EXPECT_EQ (w->rain.strikeCount, 0);

    // On the radio every strike starts its own tuning sweep.
    auto radio = preparedWorld (kRate, kSeed, halc::radioWorld);
    for (auto& s : radio->wind.sweeps)
        s = halc::Wind::Sweep {};
    radio->rain.pushStrike (0.3f);
    radio->rain.pushStrike (0.6f);
    renderSeconds (*radio, 0.01);
    int sweeps = 0;
    for (const auto& s : radio->wind.sweeps)
        sweeps += s.active ? 1 : 0;
    EXPECT_EQ (sweeps, 2);
}

TEST (WorldDeterminism, ThunderQueuesEveryStrikeInOrderOfArrival)
{
    halc::Thunder t;
    t.sampleRate = 48000.0f;
    t.rng.seed (11);
    t.reset();
    t.strike (0.2f);
    t.strike (1.0f);
    ASSERT_EQ (t.pendingCount(), 2 * halc::Thunder::boltBursts);
    for (int i = 1; i < t.pendingCount(); ++i)
        ASSERT_LE (t.waitOf (i - 1), t.waitOf (i)) << i;

    // A full queue keeps the soonest to arrive.
    for (int k = 0; k < 10; ++k)
        t.strike (0.5f);
    EXPECT_EQ (t.pendingCount(), halc::Thunder::maxPending);
    for (int i = 1; i < t.pendingCount(); ++i)
        ASSERT_LE (t.waitOf (i - 1), t.waitOf (i)) << i;

    // Every burst arrives in the end.
    std::vector<float> l (4096), r (4096);
    for (int k = 0; k < 2000 && t.pendingCount() > 0; ++k)
        t.process (l.data(), r.data(), 4096, 1.0f);
    EXPECT_EQ (t.pendingCount(), 0);
}
