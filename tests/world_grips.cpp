// Grips and the live wind: scrubbing, looping, coasting and springing back
// from a stem ring, and the live wind with its replayed thunder.
#include "WorldTestSupport.h"
#include "world/Grip.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kRing = 1 << 20;
constexpr float kLevel = 0.8f;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A stem ring laid out by the test and one grip slot: no world rendering;
// the grip alone reads the ring.
struct GripRig
{
    halc::GripSlot grip;
    halc::AudioRing stemRing;
    int stem = 1;
    double windowEnd = 0.0; // the live position's end, advanced with the ring
    std::vector<float> outL, outR;
    float scratch = 0.0f;   // the stem as read at the heard position
    std::vector<float> readL = std::vector<float> (halc::World::bufferSamples), readR = std::vector<float> (halc::World::bufferSamples);

    halc::GripSlot& slot() { return grip; }
    halc::AudioRing& ring() { return stemRing; }
    double wp() { return (double) ring().writePos.load(); }

    // By default a ramp: the sample at slot s is s / kRing on the left and its
    // negative on the right, so a read returns its own position (the cubic
    // read reproduces a straight line exactly).
    explicit GripRig (int64_t writePos, std::function<float (int)> fill = {})
    {
        auto& r = ring();
        r.size = kRing;
        r.mask = kRing - 1;
        r.left.resize (kRing);
        r.right.resize (kRing);
        for (int s = 0; s < kRing; ++s)
        {
            const float v = fill ? fill (s) : (float) s / (float) kRing;
            r.left[(size_t) s] = v;
            r.right[(size_t) s] = -v;
        }
        r.writePos.store (writePos);
        slot().sampleRate.store (kRate);
        windowEnd = (double) writePos - 2048.0;
    }

    // n samples in sub-chunks no longer than the world's stem buffers (the
    // audio block never cuts longer ones); the world renders as many more.
    // outL/outR keep the last sub-chunk.
    void step (int n)
    {
        for (; n > halc::World::bufferSamples; n -= halc::World::bufferSamples)
            subChunk (halc::World::bufferSamples);
        subChunk (n);
    }

    void subChunk (int n)
    {
        std::fill (readL.begin(), readL.begin() + n, scratch);
        std::fill (readR.begin(), readR.begin() + n, scratch);
        outL.assign ((size_t) n, 0.0f);
        outR.assign ((size_t) n, 0.0f);
        halc::SubChunk sub;
        sub.length = n;
        sub.windowEnd = windowEnd;
        sub.windowStart = windowEnd - n;
        sub.outL = outL.data();
        sub.outR = outR.data();
        halc::mixGrippedStem (grip, stemRing, readL.data(), readR.data(), sub, kLevel, kRate);
        ring().writePos.store (ring().writePos.load() + n);
        windowEnd += n;
    }

    void hold (double grab, float weight = 1.0f)
    {
        slot().grabPos.store (grab);
        slot().weight.store (weight);
        slot().held.store (true);
    }

    double minPos() { return wp() > kRing ? wp() - kRing + 4096.0 : 4.0; }
};

// A ring of `size` samples (a power of two) holding silence.
void makeSilentRing (halc::AudioRing& ring, int size)
{
    ring.size = size;
    ring.mask = size - 1;
    ring.left.assign ((size_t) size, 0.0f);
    ring.right.assign ((size_t) size, 0.0f);
}
} // namespace

TEST (Grip, AStemNobodyHoldsPassesExactlyAsRead)
{
    GripRig rig (500000);
    rig.scratch = 0.3125f;
    rig.step (256);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (rig.outL[(size_t) i], 0.3125f);
        ASSERT_EQ (rig.outR[(size_t) i], 0.3125f);
    }
    EXPECT_EQ (rig.slot().shownState.load(), 0);
    EXPECT_EQ (rig.slot().shownMix.load(), 0.0f);
}

// The stem read at real time copies the ring instead of reading it cubically:
// it must give the very bits the block has always given (the sample itself,
// and the cubic read where the sample is a zero, which decides the zero's
// sign), around every kind of sample, across the ring's wrap and under a run
// ramp.
TEST (Grip, AStemReadAtRealTimeGivesExactlyTheCubicRead)
{
    constexpr int size = 64;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> samples; // slot, value; the rest is +0
    };
    const Case cases[] = {
        { "silence", {} },
        { "ordinary sound with a zero in it", { { 3, 0.5f }, { 4, -0.25f }, { 6, 0.125f }, { 7, 1.0f } } },
        { "minus zeros", { { 10, -0.0f }, { 11, -0.0f }, { 12, 0.3f }, { 13, -0.0f }, { 63, -0.0f } } },
        { "huge neighbours", { { 20, 3e38f }, { 22, -3e38f }, { 24, 2e30f } } },
        { "infinite and NaN neighbours", { { 30, inf }, { 33, -inf }, { 36, nan }, { 0, nan } } },
        { "a minus zero before huge ones", { { 40, -0.0f }, { 41, 3e38f }, { 42, -3e38f } } },
    };
    for (const auto& c : cases)
    {
        halc::AudioRing ring;
        makeSilentRing (ring, size);
        for (const auto& [slot, v] : c.samples)
        {
            ring.left[(size_t) slot] = v;
            ring.right[(size_t) ((slot + 5) % size)] = v; // the right channel shifted
        }
        std::vector<float> ramp (size);
        for (int i = 0; i < size; ++i)
            ramp[(size_t) i] = (float) i / size;

        for (const float* r : { (const float*) nullptr, (const float*) ramp.data() })
            for (const int64_t start : { (int64_t) 0, (int64_t) 1, (int64_t) 19, (int64_t) 38, (int64_t) 60, (int64_t) 1000 })
                for (const int n : { 1, 7, 32 })
                {
                    std::vector<float> outL ((size_t) n), outR ((size_t) n);
                    halc::readWholeSamples (ring, start, n, kLevel, r, outL.data(), outR.data());
                    for (int i = 0; i < n; ++i)
                    {
                        const float gain = kLevel * (r != nullptr ? r[i] : 1.0f);
                        const auto want = [&] (const std::vector<float>& v) {
                            const float x = v[(size_t) ((start + i) & ring.mask)];
                            return (x != 0.0f ? x : halc::ringRead (v, ring.mask, (double) (start + i))) * gain;
                        };
                        const float wantL = want (ring.left);
                        const float wantR = want (ring.right);
                        // Bit for bit: a NaN matches a NaN, a zero only a zero of its sign.
                        const auto same = [] (float a, float b) {
                            return (std::isnan (a) && std::isnan (b)) || (a == b && std::signbit (a) == std::signbit (b));
                        };
                        EXPECT_TRUE (same (outL[(size_t) i], wantL))
                            << c.what << " start " << start << " n " << n << " i " << i << ": " << outL[(size_t) i] << " vs " << wantL;
                        EXPECT_TRUE (same (outR[(size_t) i], wantR))
                            << c.what << " start " << start << " n " << n << " i " << i << ": " << outR[(size_t) i] << " vs " << wantR;
                    }
                }
    }
}

// The world writes its stems into the rings a chunk at a time and the block
// adds a stem that passes as read straight from its ring: that must be
// exactly the cubic read added, or else decline (and the long way reads it)
// wherever an unusual sample lies in the stretch or beside it, in the
// ring's present lap. The chunks cross the wrap; the chunk's own samples
// are left silent for the next.
TEST (Grip, AStemAddedStraightFromItsRingIsTheCubicReadOrDeclines)
{
    constexpr int size = 64;
    constexpr int laps = 3;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> samples; // world sample, value; the rest is ordinary sound
        bool someDirect;                             // whether any read of the last lap may go straight
    };
    const Case cases[] = {
        { "ordinary sound", {}, true },
        { "a minus zero in the last lap", { { 150, -0.0f } }, true },
        { "a huge sample in the last lap", { { 170, 3e38f } }, true },
        { "a NaN in the last lap", { { 140, nan } }, true },
        { "unusual samples in the first laps only", { { 5, -0.0f }, { 70, nan }, { 100, 1e31f } }, true },
        { "a minus zero near the end", { { 189, -0.0f } }, false },
    };
    for (const auto& c : cases)
    {
        halc::AudioRing ring;
        makeSilentRing (ring, size);
        std::vector<float> worldL (laps * size), worldR (laps * size);
        for (int t = 0; t < laps * size; ++t)
        {
            worldL[(size_t) t] = t % 9 == 0 ? 0.0f : std::sin (0.3f * (float) t);
            worldR[(size_t) t] = t % 7 == 0 ? 0.0f : std::cos (0.2f * (float) t);
        }
        for (const auto& [t, v] : c.samples)
        {
            worldL[(size_t) t] = v;
            worldR[(size_t) std::min (t + 3, laps * size - 1)] = v; // the right channel a little later
        }

        // Written in chunks of 13 through scratch buffers that start silent.
        std::vector<float> scratchL (13, 0.0f), scratchR (13, 0.0f);
        for (int t = 0; t < laps * size; t += 13)
        {
            const int n = std::min (13, laps * size - t);
            std::copy_n (worldL.begin() + t, n, scratchL.begin());
            std::copy_n (worldR.begin() + t, n, scratchR.begin());
            halc::writeRing (ring, scratchL.data(), scratchR.data(), n);
            ASSERT_TRUE (std::all_of (scratchL.begin(), scratchL.end(), [] (float x) { return x == 0.0f && ! std::signbit (x); }));
            ASSERT_TRUE (std::all_of (scratchR.begin(), scratchR.end(), [] (float x) { return x == 0.0f && ! std::signbit (x); }));
        }
        ASSERT_EQ (ring.writePos.load(), laps * size);

        bool anyDirect = false;
        for (int64_t start = 0; start < laps * size; ++start)
            for (const int n : { 1, 6, 32 })
            {
                std::vector<float> outL ((size_t) n, 0.25f), outR ((size_t) n, -0.5f);
                const bool direct = halc::addWholeSamples (ring, start, n, kLevel, outL.data(), outR.data());
                if (! direct)
                {
                    // Declined: nothing added.
                    EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float x) { return x == 0.25f; })) << c.what;
                    EXPECT_TRUE (std::all_of (outR.begin(), outR.end(), [] (float x) { return x == -0.5f; })) << c.what;
                    continue;
                }
                anyDirect = true;
                // Only samples of the last lap, and not beyond what is written.
                EXPECT_GE (start - 1, (laps - 1) * size) << c.what;
                EXPECT_LT (start + n + 1, laps * size) << c.what;
                std::vector<float> wantL ((size_t) n), wantR ((size_t) n);
                halc::readWholeSamples (ring, start, n, kLevel, nullptr, wantL.data(), wantR.data());
                for (int i = 0; i < n; ++i)
                {
                    const float l = 0.25f + wantL[(size_t) i];
                    const float r = -0.5f + wantR[(size_t) i];
                    EXPECT_TRUE (std::memcmp (&outL[(size_t) i], &l, sizeof l) == 0) << c.what << " start " << start << " i " << i;
                    EXPECT_TRUE (std::memcmp (&outR[(size_t) i], &r, sizeof r) == 0) << c.what << " start " << start << " i " << i;
                }
                // No read that looks at an unusual sample goes straight.
                for (int64_t t = start - 1; t <= start + n + 1; ++t)
                    for (const auto* v : { &ring.left, &ring.right })
                    {
                        const float x = (*v)[(size_t) (t & ring.mask)];
                        EXPECT_FALSE (std::isnan (x) || std::abs (x) >= 1e30f || (x == 0.0f && std::signbit (x)))
                            << c.what << " start " << start << " n " << n;
                    }
            }
        EXPECT_EQ (anyDirect, c.someDirect) << c.what;
    }
}

TEST (Grip, AHeldStillGripIsSilentAndTheStemFadesByTheWeight)
{
    struct Case
    {
        float weight, mix;
    };
    const Case cases[] = { { 1.0f, 1.0f }, { 0.5f, 0.5f }, { 0.0f, 0.05f }, { 3.0f, 1.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 1.0f } };
    for (const auto& c : cases)
    {
        GripRig rig (500000);
        rig.scratch = 0.25f;
        rig.hold (300000.0, c.weight);
        rig.step (4096);
        EXPECT_EQ (rig.slot().shownState.load(), 1) << c.weight;
        EXPECT_FLOAT_EQ (rig.slot().shownMix.load(), c.mix) << c.weight;
        EXPECT_EQ (rig.slot().shownReadPos.load(), 300000.0) << c.weight;
        // The read position does not move: the grip adds nothing, and the
        // stem as read is left at 1 - mix.
        EXPECT_NEAR (rig.outL.back(), 0.25f * (1.0f - c.mix), 1e-6f) << c.weight;
        EXPECT_NEAR (rig.outR.back(), 0.25f * (1.0f - c.mix), 1e-6f) << c.weight;
    }
}

TEST (Grip, TheGrabPositionIsKeptWithinTheReadableHistory)
{
    // The ring has wrapped: the oldest readable sample is wp - size + 4096.
    const int64_t wp = kRing + 10000;
    const double minPos = (double) wp - kRing + 4096.0;
    struct Case
    {
        double grab, expected;
    };
    const Case cases[] = {
        { minPos + 500.0, minPos + 500.0 },
        { 100.0, minPos },             // long overwritten
        { -kInf, minPos },
        { (double) wp - 10.0, (double) wp - 64.0 }, // too near the write head
        { (double) wp + 5000.0, (double) wp - 64.0 },
        { kInf, (double) wp - 64.0 },
        { kNaN, (double) wp - 64.0 },   // no position: the newest moment
    };
    for (const auto& c : cases)
    {
        GripRig rig (wp);
        rig.hold (c.grab);
        rig.step (1);
        EXPECT_EQ (rig.slot().shownReadPos.load(), c.expected) << c.grab;
        EXPECT_EQ (rig.slot().shownVel.load(), 0.0) << c.grab;
    }
}

TEST (Grip, MovingTheGrabPositionScrubsAndSounds)
{
    GripRig rig (500000);
    const double g = 200000.0;
    rig.hold (g);
    rig.step (2048); // the mix settles at 1 while the read position rests
    ASSERT_EQ (rig.slot().shownReadPos.load(), g);

    // A far move: the read position runs at its top speed of 6 samples per sample.
    rig.slot().grabPos.store (g + 20000.0);
    rig.step (10);
    EXPECT_NEAR (rig.slot().shownReadPos.load(), g + 60.0, 1e-9);
    EXPECT_DOUBLE_EQ (rig.slot().shownVel.load(), 6.0);
    // Moving fast the grip plays at the stem's level what lies under the
    // read position (the ramp gives its position back).
    const float mix = rig.slot().mix.load();
    EXPECT_NEAR (rig.outL.back(), mix * kLevel * (float) ((g + 60.0) / kRing), 1e-6f);
    EXPECT_NEAR (rig.outR.back(), -rig.outL.back(), 1e-7f);

    // It arrives and falls silent again.
    rig.step (60000);
    EXPECT_NEAR (rig.slot().shownReadPos.load(), g + 20000.0, 0.5);
    EXPECT_NEAR (rig.outL.back(), 0.0f, 1e-5f);

    // A short move follows with the follow time: 30 ms, or 90 ms when heavy.
    for (const bool heavy : { false, true })
    {
        GripRig r (500000);
        r.slot().heavy.store (heavy);
        r.hold (g);
        r.step (1);
        r.slot().grabPos.store (g + 2000.0);
        r.step (1);
        const double coef = 1.0 - std::exp (-1.0 / ((heavy ? 0.09 : 0.03) * kRate));
        EXPECT_NEAR (r.slot().shownReadPos.load() - g, 2000.0 * coef, 1e-9) << heavy;
    }
}

TEST (Grip, ReleaseCoastsWithTheFlingOrSpringsBackToTheLivePosition)
{
    struct Case
    {
        double fling;
        std::vector<int> states; // the states the grip passes through after the hold
        double firstVel;         // its shown velocity after the release's first sample (0: not checked)
    };
    const Case cases[] = {
        { 5.0, { 3, 2, 0 }, 5.0 },
        { -4.0, { 3, 2, 0 }, -4.0 },
        { 100.0, { 3, 2, 0 }, 8.0 }, // a fling is at most 8 samples per sample
        { 0.5, { 3, 2, 0 }, 0.5 },   // above the coast threshold, 0.35 at this feel
        { 0.2, { 2, 0 }, 0.0 },      // a gentle release springs back directly
        { kNaN, { 2, 0 }, 0.0 },
    };
    for (const auto& c : cases)
    {
        GripRig rig (500000);
        rig.slot().feel.store (0.5f); // coast threshold 0.35
        rig.hold (300000.0);
        rig.step (512);
        rig.slot().flingVel.store (c.fling);
        rig.slot().held.store (false);
        rig.step (1);
        EXPECT_EQ (rig.slot().flingVel.load(), 0.0) << "the fling is used once";
        if (c.firstVel != 0.0)
        {
            EXPECT_NEAR (rig.slot().shownVel.load(), c.firstVel, 1e-3) << c.fling;
        }

        std::vector<int> seen { rig.slot().shownState.load() };
        for (int b = 0; b < 2000 && seen.back() != 0; ++b)
        {
            rig.step (512);
            if (rig.slot().shownState.load() != seen.back())
                seen.push_back (rig.slot().shownState.load());
        }
        EXPECT_EQ (seen, c.states) << c.fling;
        // Idle again at the live position, moving with it.
        EXPECT_NEAR (rig.slot().readPos.load(), rig.windowEnd - 512.0, 48.0 + 512.0) << c.fling;
        EXPECT_EQ (rig.slot().shownMix.load(), 0.0f);

        // The fade-out of the grip ends and the stem passes as read.
        rig.scratch = 0.5f;
        rig.step (4096);
        EXPECT_EQ (rig.outL.back(), 0.5f) << c.fling;
    }
}

TEST (Grip, ALoopPlaysAtLeast2048SamplesWithoutStallingOrReadingAhead)
{
    const double wp = 500000.0;
    struct Case
    {
        double start, end, lo, hi;
    };
    const Case cases[] = {
        { 300000.0, 300100.0, 300000.0, 302048.0 }, // short loops are 2048 long
        { 300000.0, 310000.0, 300000.0, 310000.0 },
        { 1.0, 10.0, 4.0, 2052.0 },                 // before the oldest sample
        { kNaN, kNaN, 4.0, 2052.0 },
        { wp - 10.0, wp - 5.0, wp - 4.0 - 2048.0, wp - 4.0 }, // at the write head: moved back
        { wp - 3000.0, wp + 9000.0, wp - 3000.0, wp - 4.0 },
        { wp - 1000.0, kInf, wp - 4.0 - 2048.0, wp - 4.0 },
    };
    for (const auto& c : cases)
    {
        GripRig rig ((int64_t) wp);
        rig.slot().loop.store (true);
        rig.slot().loopStart.store (c.start);
        rig.slot().loopEnd.store (c.end);
        rig.hold (c.lo);
        rig.step (1); // takes the grip; the loop then runs sample by sample
        rig.ring().writePos.store ((int64_t) wp);
        rig.slot().mix.store (1.0f);

        const double span = c.hi - c.lo;
        std::vector<double> pos;
        std::vector<float> out;
        for (int i = 0; i < (int) span + 600; ++i)
        {
            rig.step (1);
            rig.ring().writePos.store ((int64_t) wp); // a fixed history: only the loop moves
            pos.push_back (rig.slot().readPos.load());
            out.push_back (rig.outL[0]);
        }

        int wraps = 0;
        for (size_t i = 0; i < pos.size(); ++i)
        {
            ASSERT_GE (pos[i], c.lo) << c.start;
            ASSERT_LT (pos[i], c.hi) << c.start;
            if (i == 0)
                continue;
            const double d = pos[i] - pos[i - 1];
            if (d < 0.0)
            {
                ++wraps;
                EXPECT_NEAR (d, 1.0 - span, 1e-6) << c.start;
                // The crossfade hands over to the loop's start: of the jump
                // back through the ramp only a trace is left at the seam.
                EXPECT_LT (std::abs (out[i] - out[i - 1]), kLevel * (float) (span / 64.0 / kRing)) << c.start;
            }
            else
            {
                ASSERT_DOUBLE_EQ (d, 1.0) << c.start; // never stalls
            }
        }
        EXPECT_EQ (wraps, 1) << c.start;
        EXPECT_EQ (rig.slot().shownVel.load(), 1.0);
    }
}

TEST (Grip, HistoryFromBeforeTheWorldStartedAfreshReadsAsSilence)
{
    // A world started afresh at 400000 keeps its older history in the ring,
    // poisoned here, behind a guard of silence: a grip scrubbing back through
    // the start hears the fresh world, then silence, never the old samples.
    const int64_t start = 400000;
    GripRig rig (500000, [start] (int s) {
        if (s < start - halc::AudioRing::guardSamples)
            return std::numeric_limits<float>::quiet_NaN();
        return s < start ? 0.0f : 0.25f;
    });
    rig.ring().historyStart.store (start);

    // Direct reads: as if the ring had been cleared.
    const auto mask = (int64_t) rig.ring().mask;
    for (double pos : { 100.0, (double) start - halc::AudioRing::guardSamples - 3.5, (double) start - 10.0 })
        EXPECT_EQ (halc::historyRead (rig.ring().left, mask, pos, start), 0.0f) << pos;
    for (double pos : { (double) start - 1.0, (double) start + 0.5 })
        EXPECT_TRUE (std::isfinite (halc::historyRead (rig.ring().left, mask, pos, start))) << pos;
    EXPECT_EQ (halc::historyRead (rig.ring().left, mask, (double) start + 1000.0, start), 0.25f);

    rig.hold ((double) start + 2000.0);
    rig.step (2048);
    rig.hold (200000.0); // far back in the old history
    for (int i = 0; i < 40; ++i)
    {
        rig.step (1024);
        for (float v : rig.outL)
            ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_EQ (rig.outL.back(), 0.0f);
}

TEST (Grip, ToneLowPassesTheGripAboveTwoPercent)
{
    struct Case
    {
        float tone;
        bool filtered;
    };
    const Case cases[] = { { 0.0f, false }, { 0.01f, false }, { 1.0f, true }, { 7.0f, true },
                           { std::numeric_limits<float>::quiet_NaN(), false } };
    for (const auto& c : cases)
    {
        // A ring of alternating samples: the highest frequency there is.
        GripRig rig (500000, [] (int s) { return (s & 1) ? 0.5f : -0.5f; });
        rig.slot().tone.store (c.tone);
        rig.slot().loop.store (true);
        rig.slot().loopStart.store (300000.0);
        rig.slot().loopEnd.store (310000.0);
        rig.hold (300000.0);
        rig.step (4096);
        double sum = 0.0;
        for (int i = 2048; i < 4096; ++i)
            sum += std::abs (rig.outL[(size_t) i]);
        const double mean = sum / 2048.0;
        if (c.filtered)
            EXPECT_LT (mean, 0.02 * 0.5 * kLevel) << c.tone;
        else
            EXPECT_NEAR (mean, 0.5 * kLevel, 1e-3) << c.tone;
    }
}

TEST (Grip, InputsThatAreNotNumbersNeverReachTheOutput)
{
    struct Case
    {
        const char* name;
        std::function<void (halc::GripSlot&)> poison;
    };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "grab", [] (halc::GripSlot& g) { g.grabPos.store (kNaN); } },
        { "weight", [&] (halc::GripSlot& g) { g.weight.store (fNaN); } },
        { "fling", [] (halc::GripSlot& g) { g.flingVel.store (kInf); } },
        { "tone", [&] (halc::GripSlot& g) { g.tone.store (fNaN); } },
        { "feel", [&] (halc::GripSlot& g) { g.feel.store (fNaN); } },
        { "feel far", [] (halc::GripSlot& g) { g.feel.store (-30.0f); } },
        { "loop", [] (halc::GripSlot& g) { g.loop.store (true); g.loopStart.store (kNaN); g.loopEnd.store (-kInf); } },
    };
    for (const auto& c : cases)
    {
        GripRig rig (500000);
        rig.hold (250000.0);
        c.poison (rig.slot());
        bool finite = true;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 2)
                rig.slot().grabPos.store (std::isnan (rig.slot().grabPos.load()) ? kNaN : 260000.0);
            if (b == 20)
                rig.slot().held.store (false);
            rig.step (512);
            for (size_t i = 0; i < rig.outL.size(); ++i)
                finite = finite && std::isfinite (rig.outL[i]) && std::isfinite (rig.outR[i]);
            const double rp = rig.slot().readPos.load();
            ASSERT_TRUE (rp >= rig.minPos() && rp <= rig.wp()) << c.name;
        }
        EXPECT_TRUE (finite) << c.name;
    }
}

namespace
{
// The live-wind step on its own, on a prepared world whose per-tick tracks
// the test writes; the grip step's results are set by hand.
struct LiveRig
{
    std::unique_ptr<halc::World> world = worldtest::preparedWorld (kRate, 0x6A1F);
    std::vector<float> outL = std::vector<float> (1024), outR = std::vector<float> (1024);

    halc::World& w() { return *world; }

    void run (int n, int tickNow = 0)
    {
        halc::SubChunk sub;
        sub.length = n;
        sub.tickNow = tickNow;
        std::fill (outL.begin(), outL.end(), 0.0f);
        std::fill (outR.begin(), outR.end(), 0.0f);
        sub.outL = outL.data();
        sub.outR = outR.data();
        w().renderLiveWind (sub, 0.85f);
    }

    void setGrip (int state, double readPos, float mix = 1.0f, double vel = 0.0)
    {
        auto& g = w().grips[0];
        g.state.store (state);
        g.shownState.store (state);
        g.shownReadPos.store (readPos);
        g.shownMix.store (mix);
        g.shownVel.store (vel);
    }
};
} // namespace

TEST (LiveWind, GrippingAFlashReplaysItsThunderAlreadyAsFarAlongAsTheFlashHadLasted)
{
    for (const int k : { 0, 40 })
    {
        LiveRig rig;
        auto& w = rig.w();
        const int tick = 2000;
        for (int t = 0; t < halc::World::traceSize; ++t)
            w.flashTrack[t] = 0.0f;
        for (int t = tick - k; t <= tick; ++t)
            w.flashTrack[t] = 0.2f;
        w.strikeTrack[tick] = 0.15f;
        w.gustTrack[tick] = 0.61f;
        w.touchLean.store (0.0f);

        // What the strike alone would queue.
        halc::Thunder reference = w.liveWind.thunder;
        reference.setRate (1.0f);
        reference.strike (0.15f);
        const double elapsed = k * 1024.0; // the thunder runs at the world's rate
        std::vector<float> expectedDelays;
        int arrived = 0;
        for (int j = 0; j < reference.pendingCount(); ++j)
        {
            if (reference.waitOf (j) <= elapsed + 0.12)
                ++arrived;
            else
                expectedDelays.push_back ((float) (reference.waitOf (j) - elapsed - 0.12));
        }

        rig.setGrip (1, tick * 1024.0 + 100.0, 0.7f);
        rig.run (1, tick);
        const auto& th = w.liveWind.thunder;
        EXPECT_EQ (w.liveVoiceState.capturedGust, 0.61f);
        EXPECT_EQ (th.strikeDistance, 0.15f);
        EXPECT_FLOAT_EQ (th.rate, 0.12f);
        EXPECT_FLOAT_EQ (w.liveVoiceState.liveThunderGain, 0.7f);

        // The bursts that had arrived sound; the others wait for the rest of their way.
        ASSERT_EQ (th.pendingCount(), (int) expectedDelays.size()) << k;
        std::vector<float> delays;
        for (int j = 0; j < th.pendingCount(); ++j)
            delays.push_back ((float) th.waitOf (j));
        std::sort (delays.begin(), delays.end());
        std::sort (expectedDelays.begin(), expectedDelays.end());
        for (size_t j = 0; j < delays.size(); ++j)
            EXPECT_NEAR (delays[j], expectedDelays[j], 0.01f + 1e-5f * expectedDelays[j]) << k;
        int sounding = 0, pastAttack = 0;
        for (const auto& v : th.voices)
        {
            sounding += v.active ? 1 : 0;
            pastAttack += (v.active && ! v.attacking) ? 1 : 0;
        }
        EXPECT_GE (sounding, 1) << k;
        EXPECT_LE (sounding, std::max (arrived, 1)) << k;
        if (k == 0)
        {
            EXPECT_EQ (pastAttack, 0);
        }
        else
        {
            EXPECT_GE (pastAttack, 1) << "0.85 s on, the first bursts are decaying";
        }
        EXPECT_GE (w.liveLevels[2].load(), 0.0f);
    }
}

TEST (LiveWind, LettingGoAfterAFlingQueuesAGustAndAfterALongHoldLeansTheWeather)
{
    // The release: flung forward the world's wind gusts, otherwise the live wind settles.
    struct Release
    {
        int state;
        double vel;
        bool gust;
        float delay, strength;
    };
    const Release releases[] = {
        { 3, 4.0, true, (float) std::max (0.01, 5.0 - 4.0 * (3.65 / 7.65)), (float) (0.25 + 0.3 * (3.65 / 7.65)) },
        { 3, 20.0, true, 1.0f, 0.55f },
        { 2, 0.2, true, 5.0f, 0.25f },
        { 2, -1.0, false, 0.0f, 0.0f },
        { 0, 0.0, false, 0.0f, 0.0f },
    };
    for (const auto& r : releases)
    {
        LiveRig rig;
        auto& w = rig.w();
        w.wind.pendingGustDelay = 0.0f;
        rig.setGrip (1, 100000.0);
        rig.run (512);
        rig.setGrip (r.state, 100000.0, 0.0f, r.vel);
        rig.run (512);
        if (r.gust)
        {
            EXPECT_FLOAT_EQ (w.wind.pendingGustDelay, r.delay) << r.vel;
            EXPECT_FLOAT_EQ (w.wind.pendingGustStrength, r.strength) << r.vel;
            EXPECT_FALSE (w.liveVoiceState.settle);
        }
        else
        {
            EXPECT_EQ (w.wind.pendingGustDelay, 0.0f) << r.vel;
            EXPECT_TRUE (w.liveVoiceState.settle);
        }
        EXPECT_FLOAT_EQ (w.liveWind.thunder.rate, 1.0f);
        EXPECT_EQ (w.liveVoiceState.capturedGust, -1.0f);
    }

    // The hold: longer than half a second leans the weather toward the held gust.
    struct Hold
    {
        float gust;
        double seconds;
        int sign; // of the lean; 0: untouched
    };
    const Hold holds[] = { { 0.85f, 2.0, 1 }, { 0.05f, 2.0, -1 }, { 0.85f, 0.3, 0 } };
    for (const auto& h : holds)
    {
        LiveRig rig;
        auto& w = rig.w();
        w.touchLean.store (0.0f);
        for (auto& v : w.gustTrack)
            v = h.gust;
        for (auto& v : w.flashTrack)
            v = 0.0f;
        w.wind.lean = 0.0f;
        rig.setGrip (1, 50000.0);
        for (int b = 0; b < (int) (h.seconds * kRate / 1024.0); ++b)
            rig.run (1024);
        const float saved = w.liveVoiceState.savedLevel;
        const float heldFor = w.liveVoiceState.heldSeconds;
        rig.setGrip (2, 50000.0, 0.0f, 0.0);
        rig.run (1024);
        if (h.sign == 0)
        {
            EXPECT_EQ (w.wind.lean, 0.0f);
        }
        else
        {
            EXPECT_NEAR (saved, h.gust, 0.01f);
            EXPECT_FLOAT_EQ (w.wind.lean, std::clamp (std::min (heldFor / 3.0f, 1.0f) * (saved - 0.42f) / 0.48f, -1.0f, 1.0f));
            EXPECT_EQ (w.wind.lean > 0.0f ? 1 : -1, h.sign);
        }
        EXPECT_EQ (w.liveVoiceState.heldSeconds, 0.0f);
    }
}

TEST (LiveWind, ALoopSetsTheLiveWindsPace)
{
    struct Case
    {
        double loopSeconds;
        float pace;
    };
    const Case cases[] = { { 0.05, 4.0f }, { 0.15, 4.0f }, { 4.0, 0.5f }, { 30.0, 0.5f }, { kNaN, 4.0f } };
    for (const auto& c : cases)
    {
        LiveRig rig;
        auto& g = rig.w().grips[0];
        g.loop.store (true);
        g.loopStart.store (10000.0);
        g.loopEnd.store (10000.0 + c.loopSeconds * kRate);
        rig.setGrip (1, 10000.0);
        for (int b = 0; b < 400; ++b) // 8.5 s: the pace has arrived
            rig.run (1024);
        EXPECT_NEAR (rig.w().liveWind.speed, c.pace, 1e-3f) << c.loopSeconds;
    }
}
