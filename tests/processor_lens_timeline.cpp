#include "music/MusicalSystems.h"
#include "ProcessorProbe.h"
#include "processor/LensTimeline.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Seg
{
    int root, scale, bars;
    int customMask = -1;
};

// A processor whose scale state is set under its lock; the clock's rate is the
// one the look-ahead is measured with.
struct Timeline : testing::Test
{
    std::unique_ptr<HalcyraProcessor> p = std::make_unique<HalcyraProcessor>();
    halc::LensTimeline t;

    void SetUp() override { probe (*p).clock.sampleRate = 48000.0; }

    void sequence (const std::vector<Seg>& segs, int system = 0)
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        auto& sm = p->scaleManager;
        sm.sequencer.segments.clear();
        for (const auto& s : segs)
        {
            core::ScaleSequenceSegment seg;
            seg.rootNote = s.root;
            seg.scaleType = s.scale;
            seg.lengthBars = s.bars;
            seg.customMask = s.customMask;
            sm.sequencer.segments.push_back (seg);
        }
        sm.seqEnabled = true;
        sm.setSystemIndex (system);
    }

    void build (double bars, double barSamples)
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        halc::buildLensTimeline (p->scaleManager, t, bars, barSamples, probe (*p).clock.sampleRate);
    }

    halc::Lens fill()
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        p->scaleManager.updateFromSequencer (0.0);
        auto lens = halc::fillDefaultLens();
        halc::fillLensFromActive (p->scaleManager, lens);
        return lens;
    }

    struct Entry
    {
        int64_t start;
        int root;
    };

    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        for (int i = 0; i < t.count; ++i)
            out.push_back ({ t.entries[i].start, t.entries[i].lens.root });
        return out;
    }
};

bool operator== (const Timeline::Entry& a, const Timeline::Entry& b)
{
    return a.start == b.start && a.root == b.root;
}

void PrintTo (const Timeline::Entry& e, std::ostream* os)
{
    *os << "{" << e.start << ", root " << e.root << "}";
}
} // namespace

TEST_F (Timeline, TwelveToneFillTurnsTheMaskToTheRoot)
{
    struct Case
    {
        Seg seg;
        uint16_t mask;
    };
    const Case cases[] = {
        { { 9, 2, 4 }, 0x5AD },        // A minor
        { { 0, 1, 4 }, 0xAB5 },        // C major
        { { 7, 1, 4 }, 0xAB5 },        // G major: the same intervals above its root
        { { 4, 1, 4, 0x091 }, 0x109 }, // C, E, G as a custom set, seen from E
        { { 2, 0, 4 }, 0xFFF },        // chromatic
    };
    for (const auto& c : cases)
    {
        sequence ({ c.seg });
        const auto lens = fill();
        EXPECT_EQ (lens.root, c.seg.root);
        EXPECT_EQ (lens.mask, c.mask) << c.seg.root << " " << c.seg.scale;
        EXPECT_FALSE (lens.micro);
        EXPECT_EQ (lens.degreeCount, 12);
        EXPECT_EQ (lens.degreeMask, 0u);
    }

    // The sequence off: the manager's own root and scale.
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        p->scaleManager.seqEnabled = false;
        p->scaleManager.rootNote = 5;
        p->scaleManager.scaleType = 2;
        auto lens = halc::fillDefaultLens();
        halc::fillLensFromActive (p->scaleManager, lens);
        EXPECT_EQ (lens.root, 5);
        EXPECT_EQ (lens.mask, 0x5AD);
    }
}

TEST_F (Timeline, MicrotonalFillCopiesTheTuningAndSpreadsTheRoot)
{
    struct Case
    {
        int system, root, degrees, rootDegree;
        uint64_t degreeMask;
    };
    const Case cases[] = {
        // Maqam Rast {0,4,7,10,14,18,21} raised by 6 degrees, wrapped at 24
        { 6, 3, 24, 6, (1ull << 6) | (1ull << 10) | (1ull << 13) | (1ull << 16) | (1ull << 20) | (1ull << 0) | (1ull << 3) },
        // Makam Rast {0,9,17,22,31,40,48} raised by trunc(53 * 3 / 12) = 13 degrees
        { 7, 3, 53, 13, (1ull << 13) | (1ull << 22) | (1ull << 30) | (1ull << 35) | (1ull << 44) | (1ull << 0) | (1ull << 8) },
        // A twelve-degree tuning counts from key 69 (A): major on D starts on degree 5
        { 1, 2, 12, 5, (1ull << 5) | (1ull << 7) | (1ull << 9) | (1ull << 10) | (1ull << 0) | (1ull << 2) | (1ull << 4) },
    };
    for (const auto& c : cases)
    {
        sequence ({ { c.root, 0, 4 } }, c.system);
        const auto lens = fill();
        const auto& tuning = core::getMusicalSystem (c.system).tuning;
        EXPECT_TRUE (lens.micro);
        EXPECT_EQ (lens.root, c.root);
        EXPECT_EQ (lens.degreeCount, c.degrees);
        EXPECT_EQ (lens.refKey, tuning.refKey);
        EXPECT_EQ (lens.refHz, tuning.refHz);
        EXPECT_EQ (lens.periodCents, 1200.0);
        for (int j = 0; j < c.degrees; ++j)
            EXPECT_EQ (lens.cents[j], tuning.cents[(size_t) j]) << j;
        EXPECT_EQ (lens.rootDegree, c.rootDegree) << c.system;
        EXPECT_EQ (lens.degreeMask, c.degreeMask) << c.system;
    }
}

TEST_F (Timeline, ATargetBuiltAgainMatchesAFreshOne)
{
    // The lens in force is rewritten in place every block: whatever system
    // the last build had, no field of it may linger.
    for (int system : { 7, 0, 6, 7, 1, 0 })
    {
        SCOPED_TRACE (testing::Message() << "system " << system);
        sequence ({ { 4, 2, 4 } }, system);
        build (0.0, 96000.0);
        halc::LensTimeline fresh;
        {
            const juce::SpinLock::ScopedLockType lock (p->stateLock);
            halc::buildLensTimeline (p->scaleManager, fresh, 0.0, 96000.0, probe (*p).clock.sampleRate);
        }
        ASSERT_EQ (t.count, fresh.count);
        const auto& a = t.entries[0].lens;
        const auto& b = fresh.entries[0].lens;
        EXPECT_EQ (a.root, b.root);
        EXPECT_EQ (a.mask, b.mask);
        EXPECT_EQ (a.micro, b.micro);
        EXPECT_EQ (a.degreeCount, b.degreeCount);
        EXPECT_EQ (a.refKey, b.refKey);
        EXPECT_EQ (a.refHz, b.refHz);
        EXPECT_EQ (a.periodCents, b.periodCents);
        EXPECT_EQ (a.degreeMask, b.degreeMask);
        EXPECT_EQ (a.rootDegree, b.rootDegree);
        for (int j = 0; j < 64; ++j)
            EXPECT_EQ (a.cents[j], b.cents[j]) << j;
    }
}

TEST_F (Timeline, DefaultSequenceGivesOnlyNow)
{
    p = std::make_unique<HalcyraProcessor>(); // as constructed
    probe (*p).clock.sampleRate = 48000.0;
    build (2.5, 96000.0);
    ASSERT_EQ (t.count, 1);
    EXPECT_EQ (t.entries[0].start, 0);
    EXPECT_EQ (t.entries[0].lens.root, 9);
    EXPECT_EQ (t.entries[0].lens.mask, 0x5AD);
}

TEST_F (Timeline, BoundariesWithinTheNextSevenAndAHalfSeconds)
{
    // Two four-bar segments at 120 BPM and 48 kHz: a bar is 96000 samples and
    // the look-ahead 3.75 bars.
    sequence ({ { 9, 2, 4 }, { 2, 2, 4 } });
    struct Case
    {
        double bars;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        { 3.0, { { 0, 9 }, { 96000, 2 } } },   // bar 4 is one bar ahead, bar 8 too far
        { 4.0, { { 0, 2 } } },                  // on a boundary: it is now
        { 4.5, { { 0, 2 }, { 336000, 9 } } },   // the start of the next pass
        { -1.0, { { 0, 2 }, { 96000, 9 } } },   // taken modulo the sequence
        { 19.0, { { 0, 9 }, { 96000, 2 } } },
        { 0.25, { { 0, 9 }, { 360000, 2 } } }, // exactly 7.5 seconds ahead still counts
        { 0.2, { { 0, 9 } } },
    };
    for (const auto& c : cases)
    {
        build (c.bars, 96000.0);
        EXPECT_EQ (entries(), c.expected) << c.bars;
        EXPECT_EQ (p->scaleManager.currentSegment.rootNote, c.expected[0].root) << "left at the present";
    }
}

TEST_F (Timeline, ShortSegmentsWrapUntilEightEntries)
{
    sequence ({ { 0, 1, 1 }, { 4, 1, 1 }, { 7, 1, 1 } });
    build (0.5, 9600.0); // 37.5 bars of look-ahead
    const std::vector<Entry> expected = { { 0, 0 },      { 4800, 4 },  { 14400, 7 }, { 24000, 0 },
                                          { 33600, 4 }, { 43200, 7 }, { 52800, 0 }, { 62400, 4 } };
    EXPECT_EQ (entries(), expected);
    EXPECT_EQ (p->scaleManager.currentSegment.rootNote, 0);
}

TEST_F (Timeline, UnchangedScaleAtABoundaryAddsNothing)
{
    sequence ({ { 2, 1, 4 }, { 2, 1, 4 }, { 5, 1, 4 } });
    build (3.0, 48000.0); // 7.5 bars ahead
    const std::vector<Entry> expected = { { 0, 2 }, { 240000, 5 } };
    EXPECT_EQ (entries(), expected);
}

TEST_F (Timeline, NoSensibleBarOrNoSequenceGivesOnlyNow)
{
    sequence ({ { 9, 2, 1 }, { 2, 2, 1 } });
    for (double bar : { 1.0, 0.5, 0.0, -96000.0 })
    {
        build (0.5, bar);
        EXPECT_EQ (t.count, 1) << bar;
    }
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        p->scaleManager.seqEnabled = false;
        p->scaleManager.rootNote = 11;
    }
    build (0.5, 96000.0);
    ASSERT_EQ (t.count, 1);
    EXPECT_EQ (t.entries[0].lens.root, 11);

    sequence ({ { 9, 2, 0 }, { 2, 2, 0 } }); // no length at all
    build (0.5, 96000.0);
    EXPECT_EQ (t.count, 1);
}

TEST_F (Timeline, OnlyTheFirstSixtyFourSegmentsAnnounceTheirStart)
{
    // 100 one-bar segments: root 0, but segment 63 in root 5 and segments 64
    // onwards in root 7. The list plays in full; only the first 64 boundaries
    // are looked ahead to.
    std::vector<Seg> segs;
    for (int i = 0; i < 100; ++i)
        segs.push_back ({ i == 63 ? 5 : (i >= 64 ? 7 : 0), 1, 1 });
    sequence (segs);

    build (10.0, 100.0); // 3600 bars ahead
    const std::vector<Entry> expected = { { 0, 0 },     { 5300, 5 },  { 9000, 0 },  { 15300, 5 },
                                          { 19000, 0 }, { 25300, 5 }, { 29000, 0 }, { 35300, 5 } };
    EXPECT_EQ (entries(), expected);

    build (70.0, 100.0); // inside the tail: now is root 7
    ASSERT_GE (t.count, 2);
    EXPECT_EQ (t.entries[0].lens.root, 7);
    EXPECT_EQ (t.entries[1].start, 3000); // the sequence's restart at bar 100
    EXPECT_EQ (t.entries[1].lens.root, 0);
}

// Runs only as the child process of the test below, which sets OL_LENS_TRACE
// for it: the trace switch is read once per process.
TEST (LensTrace, ChildBuildsTimelines)
{
    if (std::getenv ("HALCYRA_LENS_TRACE_CHILD") == nullptr)
        GTEST_SKIP() << "runs as the child of LensTrace.PrintsOneLinePerBuildWhenSetAtStart";

    auto p = std::make_unique<HalcyraProcessor>();
    probe (*p).clock.sampleRate = 48000.0;
    {
        const juce::SpinLock::ScopedLockType lock (p->stateLock);
        core::ScaleSequenceSegment a, b;
        a.rootNote = 9;
        a.scaleType = 2;
        a.lengthBars = 13;
        b.rootNote = 2;
        b.scaleType = 2;
        b.lengthBars = 4;
        p->scaleManager.sequencer.segments = { a, b };
    }
    halc::LensTimeline t;
    const juce::SpinLock::ScopedLockType lock (p->stateLock);
    halc::buildLensTimeline (p->scaleManager, t, 12.5, 144000.0, probe (*p).clock.sampleRate); // 80 BPM: three seconds a bar
    unsetenv ("OL_LENS_TRACE");               // too late to matter
    halc::buildLensTimeline (p->scaleManager, t, -0.25, 144000.0, probe (*p).clock.sampleRate);
}

TEST (LensTrace, PrintsOneLinePerBuildWhenSetAtStart)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    auto runChild = [&self] (const char* trace)
    {
        setenv ("HALCYRA_LENS_TRACE_CHILD", "1", 1);
        if (trace != nullptr)
            setenv ("OL_LENS_TRACE", trace, 1);
        else
            unsetenv ("OL_LENS_TRACE");
        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray { self, "--gtest_filter=LensTrace.ChildBuildsTimelines" });
        unsetenv ("HALCYRA_LENS_TRACE_CHILD");
        unsetenv ("OL_LENS_TRACE");
        EXPECT_TRUE (started);
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;

        std::vector<std::string> lines;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("lens @"))
                lines.push_back (line.toStdString());
        return lines;
    };

    const std::vector<std::string> expected = {
        "lens @ 12.500 bars: [+0.00s root 9] [+1.50s root 2]",
        "lens @ -0.250 bars: [+0.00s root 2] [+0.75s root 9]",
    };
    EXPECT_EQ (runChild ("yes"), expected);
    EXPECT_TRUE (runChild (nullptr).empty());
    EXPECT_TRUE (runChild ("").empty());
}
