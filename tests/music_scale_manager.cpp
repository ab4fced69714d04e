#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "music/ScaleManager.h"
#include "music/UserSystems.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using core::ScaleManager;
using core::ScaleSequenceSegment;

namespace
{
int pitchBits (std::initializer_list<int> pcs)
{
    int m = 0;
    for (int k : pcs)
        m |= 1 << k;
    return m;
}

std::vector<int> intervalsOf (const ScaleManager& sm)
{
    return std::vector<int> (sm.intervals.begin(), sm.intervals.begin() + sm.intervalCount);
}

ScaleSequenceSegment seg (int root, int scale, int bars, int customMask = -1)
{
    return ScaleSequenceSegment { root, scale, bars, customMask, false, 0 };
}

ScaleSequenceSegment degreeSeg (int root, int scale, int bars, uint64_t degreeMask)
{
    return ScaleSequenceSegment { root, scale, bars, -1, true, degreeMask };
}

// Puts a segment in force directly, as the sequencer would.
void setCurrent (ScaleManager& sm, int root, int scale, int customMask = -1)
{
    sm.currentSegment = ScaleManager::CurrentSegment { root, scale, customMask, false, 0 };
    sm.refreshIntervals();
}

// The index of the segment in force, found by its (unique) root.
int currentIndex (const ScaleManager& sm)
{
    for (size_t i = 0; i < sm.sequencer.segments.size(); ++i)
        if (sm.sequencer.segments[i].rootNote == sm.currentSegment.rootNote)
            return static_cast<int> (i);
    return -1;
}

// Seven equal steps to the octave.
core::Tuning sevenEqual()
{
    core::Tuning seven;
    seven.degreeCount = 7;
    seven.periodCents = 1200.0;
    for (int k = 0; k < 7; ++k)
        seven.cents[(size_t) k] = k * 1200.0 / 7.0;
    return seven;
}

std::array<bool, 64> degreeFlags (std::initializer_list<int> degrees)
{
    std::array<bool, 64> f {};
    for (int d : degrees)
        f[static_cast<size_t> (d)] = true;
    return f;
}
} // namespace

TEST (ScaleManager, StartsInCMajorOfTwelveToneEqualTemperament)
{
    ScaleManager sm;
    EXPECT_EQ (sm.voiceCount, 5);
    EXPECT_EQ (sm.rootNote, 0);
    EXPECT_EQ (sm.scaleType, 1);
    EXPECT_EQ (sm.systemIndex.load(), 0);
    EXPECT_EQ (sm.tuning.degreeCount, 12);
    EXPECT_EQ (sm.tuning.cents, core::getMusicalSystem (0).tuning.cents);
    EXPECT_FALSE (sm.seqEnabled);
    ASSERT_EQ (sm.sequencer.segments.size(), 1u);
    EXPECT_EQ (sm.sequencer.segments[0], seg (0, 1, 4));
    EXPECT_EQ (sm.currentSegment, (ScaleManager::CurrentSegment { 0, 1, -1, false, 0 }));
    EXPECT_EQ (sm.lastPositionBars, 0.0);
    EXPECT_FALSE (sm.followActive);
    EXPECT_EQ (sm.savedRootNote, 0);
    EXPECT_EQ (sm.savedScaleType, 1);
    EXPECT_FALSE (sm.savedSeqEnabled);
    EXPECT_EQ (sm.savedSystemIndex, 0);
    EXPECT_TRUE (sm.savedSequence.empty());

    EXPECT_EQ (sm.activePlayMask(), 2741);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    for (int key = 48; key < 72; ++key)
        EXPECT_EQ (sm.isKeyInActiveScale (key), ((2741 >> (key % 12)) & 1) != 0) << key;
}

TEST (ScaleManager, TwelveToneRootsScalesAndCustomMasks)
{
    ScaleManager sm;
    sm.seqEnabled = true;
    setCurrent (sm, 2, 1);
    EXPECT_EQ (sm.activePlayMask(), 2774);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_TRUE (sm.isKeyInActiveScale (62));
    EXPECT_TRUE (sm.isKeyInActiveScale (61));  // C#
    EXPECT_FALSE (sm.isKeyInActiveScale (60)); // C

    // A custom mask replaces the scale; intervals count from the root, in
    // pitch-class order.
    setCurrent (sm, 2, 1, 5);
    EXPECT_EQ (sm.activePlayMask(), 5);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 10, 0 }));
    EXPECT_TRUE (sm.isKeyInActiveScale (60));
    EXPECT_TRUE (sm.isKeyInActiveScale (62));
    EXPECT_FALSE (sm.isKeyInActiveScale (61));
    EXPECT_TRUE (sm.isKeyInActiveScale (-10)); // pitch class 2

    // Bits above the twelfth are not pitch classes.
    setCurrent (sm, 0, 1, 0x1000 | 0x081);
    EXPECT_EQ (sm.activePlayMask(), 0x081);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 7 }));

    // Custom mask 0: nothing may sound.
    setCurrent (sm, 0, 1, 0);
    EXPECT_EQ (sm.activePlayMask(), 0);
    EXPECT_EQ (sm.intervalCount, 0);

    // With the sequence off, the user's root and scale count and the
    // segment's custom mask has no effect.
    setCurrent (sm, 2, 1, 5);
    sm.seqEnabled = false;
    sm.rootNote = 9;
    sm.scaleType = 2;
    sm.refreshIntervals();
    EXPECT_EQ (sm.activePlayMask(), 2741); // A minor
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 3, 5, 7, 8, 10 }));
    EXPECT_TRUE (sm.isKeyInActiveScale (69));
    EXPECT_FALSE (sm.isKeyInActiveScale (70));
}

TEST (ScaleManager, OutsideRootsAndScaleTypesAreBounded)
{
    for (bool sequenced : { false, true })
        for (int root : { -1, -13, 13, 1000, INT_MAX, INT_MIN })
            for (int scale : { -4, 99, INT_MIN, INT_MAX })
            {
                SCOPED_TRACE (testing::Message() << "root " << root << " scale " << scale << " seq " << sequenced);
                ScaleManager sm;
                sm.seqEnabled = sequenced;
                if (sequenced)
                    sm.currentSegment = ScaleManager::CurrentSegment { root, scale, -1, false, 0 };
                else
                {
                    sm.rootNote = root;
                    sm.scaleType = scale;
                }
                sm.refreshIntervals();

                const int pc = static_cast<int> (((static_cast<long long> (root) % 12) + 12) % 12);
                const int type = scale < 0 ? 0 : 16;
                const int expected = core::ScaleDefinitions::buildScaleMask (pc, type);
                EXPECT_EQ (sm.activePlayMask(), expected);
                for (int key = 0; key < 24; ++key)
                    EXPECT_EQ (sm.isKeyInActiveScale (key), ((expected >> (key % 12)) & 1) != 0) << key;
                EXPECT_EQ (intervalsOf (sm), type == 0 ? (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })
                                                       : (std::vector<int> { 0, 4, 7 }));

                sm.intervalsFromMask (expected);
                for (int v : intervalsOf (sm))
                {
                    EXPECT_GE (v, 0);
                    EXPECT_LE (v, 11);
                }
            }
}

TEST (ScaleManager, MaskAboveRootIsThePlayMaskTurnedDownByTheRoot)
{
    // Table scales, custom sets, a twelve-degree tuning and a wider one, with
    // the sequence on and off and roots far outside one octave.
    for (int system : { 0, 1, 6 })
        for (bool sequenced : { false, true })
            for (int root : { -13, 0, 7, 1000 })
                for (int scale : { 0, 2, 16, 99 })
                    for (int customMask : { -1, pitchBits ({ 0, 4, 7 }) })
                    {
                        SCOPED_TRACE (testing::Message() << "system " << system << " seq " << sequenced << " root " << root
                                                         << " scale " << scale << " custom " << customMask);
                        ScaleManager sm;
                        sm.setSystemIndex (system);
                        sm.seqEnabled = sequenced;
                        sm.rootNote = root;
                        sm.scaleType = scale;
                        setCurrent (sm, root, scale, customMask);

                        const int pc = static_cast<int> (((static_cast<long long> (root) % 12) + 12) % 12);
                        const unsigned play = static_cast<unsigned> (sm.activePlayMask()) & 0xFFFu;
                        const int turned = static_cast<int> (((play >> pc) | (play << (12 - pc))) & 0xFFFu);
                        EXPECT_EQ (sm.activeMaskAboveRoot(), turned);
                    }
}

TEST (ScaleManager, SetSystemIndexClampsAndCopiesTheTuning)
{
    ScaleManager sm;
    sm.setSystemIndex (6);
    EXPECT_EQ (sm.systemIndex.load(), 6);
    EXPECT_EQ (sm.tuning.degreeCount, 24);
    EXPECT_EQ (sm.tuning.cents, core::getMusicalSystem (6).tuning.cents);

    sm.setSystemIndex (-1);
    EXPECT_EQ (sm.systemIndex.load(), 0);
    EXPECT_EQ (sm.tuning.degreeCount, 12);

    sm.setSystemIndex (INT_MIN);
    EXPECT_EQ (sm.systemIndex.load(), 0);

    const int last = core::getNumMusicalSystems() - 1;
    for (int index : { 500, INT_MAX })
    {
        sm.setSystemIndex (index);
        EXPECT_EQ (sm.systemIndex.load(), last);
        EXPECT_EQ (sm.tuning.cents, core::getMusicalSystem (last).tuning.cents);
        EXPECT_EQ (sm.tuning.degreeCount, core::getMusicalSystem (last).tuning.degreeCount);
    }

    // Back to system 0: the twelve-tone table again.
    sm.setSystemIndex (0);
    EXPECT_EQ (sm.activePlayMask(), 2741);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
}

TEST (ScaleManager, TwentyFourDegreeSystemCountsDegreesFromTheReferenceKey)
{
    ScaleManager sm;
    sm.setSystemIndex (6);
    sm.seqEnabled = true;
    setCurrent (sm, 0, 0); // "Rast"
    EXPECT_EQ (sm.activePlayMask(), 4095);
    EXPECT_EQ (sm.intervalCount, 12);

    const std::vector<int> rast { 0, 4, 7, 10, 14, 18, 21 };
    for (int key = 69 - 48; key < 69 + 48; ++key)
    {
        const int d = ((key - 69) % 24 + 24) % 24;
        const bool in = std::find (rast.begin(), rast.end(), d) != rast.end();
        EXPECT_EQ (sm.isKeyInActiveScale (key), in) << key;
    }

    // Root 1 is degree 2: key 71 (degree 2) is in, key 69 out.
    setCurrent (sm, 1, 0);
    EXPECT_TRUE (sm.isKeyInActiveScale (71));
    EXPECT_FALSE (sm.isKeyInActiveScale (69));
    EXPECT_EQ (sm.intervals[0], 11); // pitch class 0 lies 11 steps above root 1

    // Scale indices are clamped to the system's scales.
    setCurrent (sm, 0, 99); // "Saba": 0, 3, 6, 8, 14, 16, 20
    EXPECT_TRUE (sm.isKeyInActiveScale (69 + 8));
    EXPECT_FALSE (sm.isKeyInActiveScale (69 + 4));
    setCurrent (sm, 0, -1); // "Rast"
    EXPECT_TRUE (sm.isKeyInActiveScale (69 + 4));
}

TEST (ScaleManager, TwelveDegreeTuningsStartTheScaleOnTheNamedRoot)
{
    // "Pythagorean" major on root 0: degree 0 is key 69 (A), so the scale
    // starts on degree 3, the key of C, and key membership matches the play
    // mask's pitch classes.
    ScaleManager sm;
    sm.scaleType = 0; // the system's first scale, "Major"
    sm.setSystemIndex (1);
    const int cMajor = pitchBits ({ 0, 2, 4, 5, 7, 9, 11 });
    EXPECT_EQ (sm.activePlayMask(), cMajor);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    for (int key = 36; key < 108; ++key)
        EXPECT_EQ (sm.isKeyInActiveScale (key), ((cMajor >> (key % 12)) & 1) != 0) << key;

    // "Bayati" on D in "Arabic 12-tone": steps in pitch-class order.
    sm.setSystemIndex (3);
    sm.seqEnabled = true;
    setCurrent (sm, 2, 1);
    EXPECT_EQ (sm.activePlayMask(), pitchBits ({ 2, 4, 5, 7, 9, 10, 0 }));
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 10, 0, 2, 3, 5, 7, 8 }));
    EXPECT_TRUE (sm.isKeyInActiveScale (62));
    EXPECT_FALSE (sm.isKeyInActiveScale (61));
}

TEST (ScaleManager, PlayMaskAndKeyMembershipAgreeInTwelveDegreeTunings)
{
    // The play mask (pitch classes) and the degree membership the lens is
    // built from describe the same notes, for built-in tunings counted from
    // A and a user tuning whose degree 0 sits on D.
    core::Tuning onD;
    onD.refKey = 62;
    onD.refHz = 293.6648;
    const int user = core::registerUserSystem ("On D", "OND", onD, 0x0d);
    ASSERT_GE (user, core::kNumBuiltInSystems);
    ASSERT_TRUE (core::addUserSystemMode (user, "Major", "Maj", degreeFlags ({ 0, 2, 4, 5, 7, 9, 11 })));
    ASSERT_TRUE (core::addUserSystemMode (user, "Fifths", "5th", degreeFlags ({ 0, 7 })));

    for (int sys : { 1, 2, 3, 4, 5, 10, user })
        for (int root = -13; root <= 13; ++root)
            for (int scale = 0; scale < 5; ++scale)
            {
                ScaleManager sm;
                sm.setSystemIndex (sys);
                sm.seqEnabled = true;
                setCurrent (sm, root, scale);
                const int mask = sm.activePlayMask();
                for (int key = 48; key < 72; ++key)
                    ASSERT_EQ (sm.isKeyInActiveScale (key), ((mask >> (key % 12)) & 1) != 0)
                        << "system " << sys << " root " << root << " scale " << scale << " key " << key;
            }
}

TEST (ScaleManager, TunedTwelveDegreeSystemsSoundTheNamedRootAndScale)
{
    // What is heard: every key in the active scale sounds (by its frequency in
    // the system's tuning, to the nearest twelve-tone pitch) a pitch class of
    // the scale placed on the named root, a period holds as many such keys as
    // the scale has degrees, and the root's degree sounds the root itself.
    // The neutral steps of "Arabic 12-tone" (350 and 1050 cents above A) lie
    // halfway between two pitch classes and count as either.
    auto semitoneDistance = [] (double semis, int pitchClass) {
        return std::abs (std::remainder (semis - pitchClass, 12.0));
    };
    int systemsChecked = 0;
    for (int sys = 1; sys < core::kNumBuiltInSystems; ++sys)
    {
        const auto& system = core::getMusicalSystem (sys);
        if (system.tuning.degreeCount != 12)
            continue;
        ++systemsChecked;
        const auto& tuning = system.tuning;
        for (int root : { 0, 2, 9, 4, 11 })
            for (int scale = 0; scale < static_cast<int> (system.scales.size()); ++scale)
            {
                SCOPED_TRACE (std::string (system.name) + ", root " + core::ScaleDefinitions::noteName (root) + ", "
                              + system.scales[static_cast<size_t> (scale)].name);
                ScaleManager sm;
                sm.setSystemIndex (sys);
                sm.seqEnabled = true;
                setCurrent (sm, root, scale);

                std::vector<int> pitchClasses;
                for (int d = 0; d < 12; ++d)
                    if (system.scales[static_cast<size_t> (scale)].degrees[static_cast<size_t> (d)])
                        pitchClasses.push_back ((root + d) % 12);

                int inScale = 0;
                for (int key = 48; key < 96; ++key)
                {
                    if (! sm.isKeyInActiveScale (key))
                        continue;
                    ++inScale;
                    const double semis = 69.0 + 12.0 * std::log2 (tuning.frequencyForKey (key) / 440.0);
                    double nearest = 12.0;
                    for (int pc : pitchClasses)
                        nearest = std::min (nearest, semitoneDistance (semis, pc));
                    EXPECT_LE (nearest, 0.5 + 1e-9) << "key " << key << " sounds " << semis;
                }
                EXPECT_EQ (inScale, 4 * static_cast<int> (pitchClasses.size()));

                const int rootKey = tuning.refKey + core::rootDegree (12, tuning.refKey, root);
                EXPECT_TRUE (sm.isKeyInActiveScale (rootKey));
                const double rootSemis = 69.0 + 12.0 * std::log2 (tuning.frequencyForKey (rootKey) / 440.0);
                EXPECT_LT (semitoneDistance (rootSemis, root), 0.25) << "the root's degree sounds " << rootSemis;
            }
    }
    EXPECT_EQ (systemsChecked, 6); // Pythagorean, just, Arabic 12, Chinese pentatonic, raga 12, 12-lu
}

TEST (ScaleManager, KeyMembershipAgreesWithSeededDegreeMasks)
{
    // The degree mask seeded for a segment and the manager's membership test
    // describe the same degrees, counted from the reference key.
    for (int sys = 1; sys < 11; ++sys)
        for (int root : { 0, 1, 5, 11, 12, -1, -13, INT_MAX, INT_MIN })
            for (int scale : { 0, 1, 99 })
            {
                ScaleManager sm;
                sm.setSystemIndex (sys);
                sm.seqEnabled = true;
                setCurrent (sm, root, scale);
                const uint64_t seeded = core::seedDegreeMask (sys, root, scale);
                const int n = sm.tuning.degreeCount;
                for (int d = 0; d < n; ++d)
                    ASSERT_EQ (sm.isKeyInActiveScale (sm.tuning.refKey + d), ((seeded >> d) & 1) != 0)
                        << "system " << sys << " root " << root << " scale " << scale << " degree " << d;
            }
}

TEST (ScaleManager, CustomDegreeMaskAppliesWhateverTheSequenceFlag)
{
    ScaleManager sm;
    sm.setSystemIndex (6);
    sm.seqEnabled = false;
    sm.currentSegment.hasCustomDegreeMask = true;
    sm.currentSegment.customDegreeMask = (uint64_t { 1 } << 0) | (uint64_t { 1 } << 5) | (uint64_t { 1 } << 40);
    sm.refreshIntervals();
    EXPECT_TRUE (sm.isKeyInActiveScale (69));
    EXPECT_TRUE (sm.isKeyInActiveScale (74));
    EXPECT_TRUE (sm.isKeyInActiveScale (74 - 48));
    EXPECT_FALSE (sm.isKeyInActiveScale (70));
    EXPECT_FALSE (sm.isKeyInActiveScale (69 + 40 - 24)); // bits at or above the degree count never match
    EXPECT_EQ (sm.activePlayMask(), 4095);

    // In a twelve-degree tuning the play mask follows the degree mask, key 60
    // upward: degrees 0 (A) and 3 (C).
    sm.setSystemIndex (2);
    sm.currentSegment.customDegreeMask = (uint64_t { 1 } << 0) | (uint64_t { 1 } << 3);
    sm.refreshIntervals();
    EXPECT_EQ (sm.activePlayMask(), pitchBits ({ 0, 9 }));
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 9 }));

    // System 0 ignores degree masks.
    sm.setSystemIndex (0);
    EXPECT_EQ (sm.activePlayMask(), 2741);
}

TEST (ScaleManager, UserSystemsWithAndWithoutModes)
{
    core::Tuning t; // twelve equal steps, but degree 0 on middle C
    t.refKey = 60;
    t.refHz = 261.6256;
    const int bare = core::registerUserSystem ("Bare", "BARE", t, 11);
    const int moded = core::registerUserSystem ("Moded", "MODED", t, 12);
    ASSERT_GE (bare, 11);
    ASSERT_TRUE (core::addUserSystemMode (moded, "Major", "Maj", degreeFlags ({ 0, 2, 4, 5, 7, 9, 11 })));
    ASSERT_TRUE (core::addUserSystemMode (moded, "Fifths", "5th", degreeFlags ({ 0, 7 })));

    ScaleManager sm;
    sm.setSystemIndex (bare);
    EXPECT_EQ (sm.systemIndex.load(), bare);
    EXPECT_EQ (sm.tuning.refKey, 60);
    EXPECT_EQ (sm.activePlayMask(), 4095);
    EXPECT_EQ (sm.intervalCount, 12);
    for (int key = 50; key < 80; ++key)
        EXPECT_TRUE (sm.isKeyInActiveScale (key)) << key;

    sm.scaleType = 0; // "Major"
    sm.setSystemIndex (moded);
    EXPECT_EQ (sm.activePlayMask(), 2741);
    EXPECT_TRUE (sm.isKeyInActiveScale (60));
    EXPECT_FALSE (sm.isKeyInActiveScale (61));
    EXPECT_TRUE (sm.isKeyInActiveScale (71));
    sm.scaleType = 7; // clamped to "Fifths"
    sm.refreshIntervals();
    EXPECT_EQ (sm.activePlayMask(), pitchBits ({ 0, 7 }));
    EXPECT_TRUE (sm.isKeyInActiveScale (67));
    EXPECT_FALSE (sm.isKeyInActiveScale (64));

    // A mode added later is seen by the manager at once.
    ASSERT_TRUE (core::addUserSystemMode (moded, "Root", "R", degreeFlags ({ 0 })));
    EXPECT_EQ (sm.activePlayMask(), pitchBits ({ 0 }));
}

TEST (ScaleSequence, PositionsMapToSegments)
{
    ScaleManager sm;
    sm.sequencer.segments = { seg (0, 1, 4), seg (1, 2, 2), seg (2, 3, 2) };
    sm.seqEnabled = true;

    struct Case
    {
        double position;
        int segment;
    };
    const Case cases[] {
        { 0.0, 0 }, { 3.999, 0 }, { 4.0, 1 }, { 5.999, 1 }, { 6.0, 2 }, { 7.999, 2 },
        { 8.0, 0 }, { 9.0, 0 }, { 12.0, 1 }, { 1000.5, 0 }, { 1.0e12 + 4.5, 1 },
        { -1.0, 2 }, { -0.5, 2 }, { -2.0, 2 }, { -2.5, 1 }, { -8.0, 0 }, { -7.5, 0 },
    };
    for (const Case& c : cases)
    {
        sm.updateFromSequencer (c.position);
        EXPECT_EQ (currentIndex (sm), c.segment) << c.position;
        EXPECT_EQ (sm.lastPositionBars, c.position);
    }

    // The intervals follow the segment in force and come back with it.
    sm.updateFromSequencer (6.5);
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 3, 5, 7, 9, 10 })); // Dorian
    EXPECT_EQ (sm.activePlayMask(), core::ScaleDefinitions::buildScaleMask (2, 3));
    sm.updateFromSequencer (0.25);
    EXPECT_EQ (sm.currentSegment, (ScaleManager::CurrentSegment { 0, 1, -1, false, 0 }));
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (sm.activePlayMask(), 2741);
}

TEST (ScaleSequence, TotalsBelowOneBarAndOddLengths)
{
    struct Case
    {
        std::vector<int> lengths;
        double position;
        int segment;
    };
    const Case cases[] {
        { { 0, 0 }, 5.0, 0 },
        { { 0, 0 }, -3.0, 0 },
        { { -3, 2 }, 1.5, 0 },         // total -1: the first segment
        { { 0, 0, 1 }, 0.0, 2 },       // zero-length segments never play
        { { 0, 0, 1 }, 7.5, 2 },
        { { 3, -1, 2 }, 2.5, 0 },
        { { 3, -1, 2 }, 3.5, 2 },
        { { 5 }, 123.0, 0 },
        // A single segment is in force wherever the position lies.
        { { 0 }, 3.0, 0 },
        { { -2 }, -7.5, 0 },
        { { 4 }, std::numeric_limits<double>::quiet_NaN(), 0 },
        // Sums far beyond 32 bits neither overflow nor wrap early.
        { { INT_MAX, INT_MAX, 5 }, 2147483646.5, 0 },
        { { INT_MAX, INT_MAX, 5 }, 2147483647.0, 1 },
        { { INT_MAX, INT_MAX, 5 }, 4294967294.0, 2 },
        { { INT_MAX, INT_MAX, 5 }, 4294967299.0, 0 },
        { { INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX,
            INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX },
          16.0 * INT_MAX, 16 },
        // A position that is not a number settles on the last segment.
        { { 2, 2 }, std::numeric_limits<double>::quiet_NaN(), 1 },
        { { 2, 2 }, std::numeric_limits<double>::infinity(), 1 },
    };
    for (const Case& c : cases)
    {
        ScaleManager sm;
        sm.sequencer.segments.clear();
        for (size_t i = 0; i < c.lengths.size(); ++i)
            sm.sequencer.segments.push_back (seg (static_cast<int> (i) + 3, 1, c.lengths[i]));
        sm.seqEnabled = true;
        sm.updateFromSequencer (c.position);
        EXPECT_EQ (sm.currentSegment.rootNote, c.segment + 3) << "case with position " << c.position << " and " << c.lengths.size() << " segments";
    }
}

TEST (ScaleSequence, OffOrEmptySequenceChangesNothing)
{
    ScaleManager sm;
    sm.sequencer.segments = { seg (5, 2, 4), seg (7, 3, 4) };
    sm.seqEnabled = false;
    sm.updateFromSequencer (5.0);
    EXPECT_EQ (sm.currentSegment, (ScaleManager::CurrentSegment { 0, 1, -1, false, 0 }));
    EXPECT_EQ (sm.lastPositionBars, 0.0);

    sm.seqEnabled = true;
    sm.updateFromSequencer (5.0);
    EXPECT_EQ (sm.currentSegment.rootNote, 7);
    sm.sequencer.segments.clear();
    sm.updateFromSequencer (1.0);
    EXPECT_EQ (sm.currentSegment.rootNote, 7);
    EXPECT_EQ (sm.lastPositionBars, 5.0);
}

TEST (ScaleSequence, SegmentMasksComeIntoForce)
{
    ScaleManager sm;
    sm.seqEnabled = true;

    // Twelve-tone custom masks.
    sm.sequencer.segments = { seg (0, 1, 2, pitchBits ({ 0, 4, 7 })), seg (5, 1, 2) };
    sm.updateFromSequencer (1.0);
    EXPECT_EQ (sm.activePlayMask(), pitchBits ({ 0, 4, 7 }));
    EXPECT_EQ (intervalsOf (sm), (std::vector<int> { 0, 4, 7 }));
    sm.updateFromSequencer (2.0);
    EXPECT_EQ (sm.currentSegment.customMask, -1);
    EXPECT_EQ (sm.activePlayMask(), core::ScaleDefinitions::buildScaleMask (5, 1));

    // Degree masks, taken only when the segment says it has one.
    sm.setSystemIndex (6);
    sm.sequencer.segments = { degreeSeg (0, 0, 1, (uint64_t { 1 } << 0) | (uint64_t { 1 } << 12)), seg (1, 0, 1) };
    sm.sequencer.segments[1].customDegreeMask = 0xFF; // without its flag: ignored
    sm.updateFromSequencer (0.0);
    EXPECT_TRUE (sm.currentSegment.hasCustomDegreeMask);
    EXPECT_TRUE (sm.isKeyInActiveScale (69));
    EXPECT_TRUE (sm.isKeyInActiveScale (81));
    EXPECT_FALSE (sm.isKeyInActiveScale (73));
    sm.updateFromSequencer (1.0);
    EXPECT_FALSE (sm.currentSegment.hasCustomDegreeMask);
    EXPECT_EQ (sm.currentSegment.customDegreeMask, 0u);
    EXPECT_TRUE (sm.isKeyInActiveScale (71));
    EXPECT_FALSE (sm.isKeyInActiveScale (69));
}

TEST (ScaleSequence, AddingStopsAtSixteenButWholeListsAreKept)
{
    core::ScaleSequencerConfig cfg;
    for (int i = 0; i < 20; ++i)
        cfg.addSegment (seg (i, 1, 1));
    ASSERT_EQ (cfg.segments.size(), 16u);
    EXPECT_EQ (cfg.segments.back().rootNote, 15);

    // A list written as a whole is not cut, and every segment of it plays.
    ScaleManager sm;
    sm.sequencer.segments.clear();
    for (int i = 0; i < 20; ++i)
        sm.sequencer.segments.push_back (seg (i, 1, 1));
    sm.sequencer.addSegment (seg (99, 1, 1));
    EXPECT_EQ (sm.sequencer.segments.size(), 20u);
    sm.seqEnabled = true;
    sm.updateFromSequencer (19.5);
    EXPECT_EQ (sm.currentSegment.rootNote, 19);
}

TEST (ScaleSequence, GetSegmentOutsideTheListGivesTheDefault)
{
    core::ScaleSequencerConfig cfg;
    cfg.segments = { seg (4, 5, 6, 7) };
    EXPECT_EQ (cfg.getSegment (0), seg (4, 5, 6, 7));
    const ScaleSequenceSegment def { 0, 1, 2, -1, false, 0 };
    for (int index : { -1, 1, INT_MIN, INT_MAX })
        EXPECT_EQ (cfg.getSegment (index), def) << index;
    cfg.segments.clear();
    EXPECT_EQ (cfg.getSegment (0), def);
}

TEST (ScaleManager, ARemovedModeIsRenumberedWhereverTheSystemIsHeld)
{
    const core::Tuning seven = sevenEqual();
    const int user = core::registerUserSystem ("Renumbered", "RENUM", seven, 0x7e7e);
    ASSERT_GE (user, core::kNumBuiltInSystems);

    const struct
    {
        int type, removed, after;
    } rule[] = { { 0, 2, 0 }, { 2, 2, 0 }, { 3, 2, 2 }, { 5, 2, 4 }, { 1, 2, 1 }, { 0, 0, 0 } };
    for (const auto& r : rule)
        EXPECT_EQ (core::modeAfterRemoval (r.type, r.removed), r.after) << r.type << " less " << r.removed;

    core::ScaleManager sm;
    sm.setSystemIndex (user);
    sm.scaleType = 3;
    sm.currentSegment.scaleType = 2;
    sm.sequencer.segments = { { 0, 1, 4, -1, false, 0 }, { 0, 2, 4, -1, false, 0 }, { 0, 4, 4, -1, false, 0 } };
    sm.savedSystemIndex = user;
    sm.savedScaleType = 4;
    sm.savedSequence = { { 0, 2, 4, -1, false, 0 } };
    sm.modeRemoved (user, 2);
    EXPECT_EQ (sm.scaleType, 2);
    EXPECT_EQ (sm.currentSegment.scaleType, 0);
    EXPECT_EQ (sm.sequencer.segments[0].scaleType, 1);
    EXPECT_EQ (sm.sequencer.segments[1].scaleType, 0);
    EXPECT_EQ (sm.sequencer.segments[2].scaleType, 3);
    EXPECT_EQ (sm.savedScaleType, 3);
    EXPECT_EQ (sm.savedSequence[0].scaleType, 0);

    // Another system's modes are left alone.
    sm.setSystemIndex (0);
    sm.savedSystemIndex = 0;
    sm.scaleType = 5;
    sm.modeRemoved (user, 1);
    EXPECT_EQ (sm.scaleType, 5);
    EXPECT_EQ (sm.sequencer.segments[2].scaleType, 3);
    EXPECT_EQ (sm.savedScaleType, 3);
}

namespace
{
// Which keys of one period from the reference key the segment in force
// plays: what the lens asks the scale manager for.
std::vector<bool> keysInScale (const ScaleManager& sm)
{
    std::vector<bool> in;
    for (int d = 0; d < std::max (1, sm.tuning.degreeCount); ++d)
        in.push_back (sm.isKeyInActiveScale (sm.tuning.refKey + d));
    return in;
}

// The keys the segment {root, scale} plays in the system selected now.
std::vector<bool> keysOf (ScaleManager& sm, int root, int scale)
{
    const auto kept = sm.currentSegment;
    setCurrent (sm, root, scale);
    auto in = keysInScale (sm);
    sm.currentSegment = kept;
    sm.refreshIntervals();
    return in;
}
} // namespace

TEST (ScaleManager, AScaleIndexBeyondTheSystemKeepsItsSound)
{
    // One rule for every reader: an index the system has is chosen; any other
    // sounds the last scale (the first below 0) and is not chosen.
    const auto& twelve = core::getMusicalSystem (0);
    const auto& makam = core::getMusicalSystem (7); // Rast, Ussak, Hicaz
    core::Tuning t;
    t.degreeCount = 7;
    const int bare = core::registerUserSystem ("No modes", "NOMO", t, 0x5e1);
    const struct
    {
        const core::MusicalSystem& system;
        int index, sounds;
        bool chosen;
    } rule[] = { { twelve, 16, 16, true },  { twelve, 17, 16, false }, { twelve, -1, 0, false }, { makam, 2, 2, true },
                 { makam, 3, 2, false },    { makam, 16, 2, false },   { makam, -4, 0, false },
                 { core::getMusicalSystem (bare), 0, -1, false } };
    for (const auto& r : rule)
    {
        const auto c = core::scaleChoice (r.system, r.index);
        EXPECT_EQ (c.index, r.sounds) << r.system.name << " " << r.index;
        EXPECT_EQ (c.chosen, r.chosen) << r.system.name << " " << r.index;
    }

    // A segment on "Arp" (16) keeps its index through a switch to a
    // 53-degree system, where it sounds that system's last scale, and is
    // "Arp" again when the twelve-tone system comes back.
    ScaleManager sm;
    sm.seqEnabled = true;
    sm.sequencer.segments = { seg (0, 16, 4), seg (0, 1, 4) };
    sm.updateFromSequencer (0.0);
    EXPECT_EQ (sm.activePlayMask(), 145);
    sm.setSystemIndex (7);
    sm.updateFromSequencer (0.0);
    EXPECT_EQ (sm.currentSegment.scaleType, 16);
    EXPECT_EQ (keysInScale (sm), keysOf (sm, 0, 2));
    EXPECT_EQ (core::seedDegreeMask (7, 0, 16), core::seedDegreeMask (7, 0, 2));
    sm.setSystemIndex (0);
    sm.updateFromSequencer (0.0);
    EXPECT_EQ (sm.activePlayMask(), 145);

    // A user tuning gains a mode saved on another segment: the segment
    // beyond its list keeps the mode it sounded (it is set to it), wherever
    // the scale manager holds it; indexes within the list stay.
    const core::Tuning seven = sevenEqual();
    const int user = core::registerUserSystem ("Growing", "GROW", seven, 0x960);
    ASSERT_TRUE (core::addUserSystemMode (user, "Three", "3a", degreeFlags ({ 0, 2, 4 })));
    ASSERT_TRUE (core::addUserSystemMode (user, "Four", "4a", degreeFlags ({ 0, 1, 3, 5 })));
    sm.setSystemIndex (user);
    sm.sequencer.segments = { seg (0, 16, 4), seg (0, 0, 4), seg (0, 2, 4) };
    sm.scaleType = 5;
    sm.savedSystemIndex = user;
    sm.savedScaleType = 9;
    sm.savedSequence = { seg (0, 3, 4) };
    sm.updateFromSequencer (0.0);
    const auto before = keysInScale (sm);
    EXPECT_EQ (before, keysOf (sm, 0, 1));

    ASSERT_TRUE (core::addUserSystemMode (user, "Two", "2a", degreeFlags ({ 0, 3 })));
    sm.modeAdded (user, 2);
    sm.updateFromSequencer (0.0);
    EXPECT_EQ (keysInScale (sm), before);
    EXPECT_EQ (sm.sequencer.segments[0].scaleType, 1);
    EXPECT_EQ (sm.sequencer.segments[1].scaleType, 0);
    EXPECT_EQ (sm.sequencer.segments[2].scaleType, 1);
    EXPECT_EQ (sm.scaleType, 1);
    EXPECT_EQ (sm.savedScaleType, 1);
    EXPECT_EQ (sm.savedSequence[0].scaleType, 1);
    EXPECT_NE (keysOf (sm, 0, 2), before); // the new mode is another scale

    // Without modes there was nothing to keep: every degree sounded.
    EXPECT_EQ (core::modeBeforeAddition (16, 0), 16);
    EXPECT_EQ (core::modeBeforeAddition (-1, 3), -1);
}
