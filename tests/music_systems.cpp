/*
 * Checks the tuning catalogue, the scale tables and the registry of user-defined systems against
 * values written out by hand. Built-in systems hold indices 0 to 10 and user systems follow them,
 * so one index leads to a system's tuning and scales alike. A root and a scale become a bit mask
 * of degrees, and a key becomes a frequency through the tuning's cents table. Registered systems
 * stay in shared state while the tests run, so tests count from the current number of systems
 * instead of assuming that only the built-in ones exist.
 */
#include "music/MusicalSystems.h"
#include "music/ScaleDefinitions.h"
#include "music/UserSystems.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using core::getMusicalSystem;
using core::getMusicalSystems;
using core::getNumMusicalSystems;
using core::ScaleDefinitions;
using core::seedDegreeMask;

namespace
{
// Builds the expected degree mask, with bit d standing for degree d. The order of the list is
// irrelevant, so callers write wrapped scales from the root upward, as in { 22, 2, 5 }.
uint64_t degreeBits (std::initializer_list<int> degrees)
{
    // The mask and the shifted one are both 64 bits wide because degree 63 occurs in the tests; a
    // plain int could not hold that bit.
    uint64_t m = 0;
    for (int d : degrees)
        m |= uint64_t { 1 } << d;
    return m;
}

// Twelve-tone counterpart of degreeBits: { 0, 4, 7 } gives 1 + 16 + 128 = 145.
int pitchBits (std::initializer_list<int> semitones)
{
    int m = 0;
    for (int k : semitones)
        m |= 1 << k;
    return m;
}

// Gives the flag form in which a scale stores its degrees. Flags not listed stay false, so
// comparing two whole arrays also detects extra degrees.
std::array<bool, 64> degreeFlags (std::initializer_list<int> degrees)
{
    std::array<bool, 64> f {};
    for (int d : degrees)
        f[static_cast<size_t> (d)] = true;
    return f;
}

// Makes a tuning of equal steps across any period, by default referred to key 69 at 440 Hz.
// Callers keep degrees between 1 and 64; five degrees over 1900 cents give 0, 380, 760, 1140 and
// 1520.
core::Tuning equalTuning (int degrees, double period, int refKey = 69, double refHz = 440.0)
{
    core::Tuning t;
    // Slots past the last degree stay 0, which is also what the catalogue test expects of the
    // built-in tunings.
    t.cents.fill (0.0);
    for (int k = 0; k < degrees; ++k)
        t.cents[static_cast<size_t> (k)] = k * period / degrees;
    t.degreeCount = degrees;
    t.periodCents = period;
    t.refKey = refKey;
    t.refHz = refHz;
    return t;
}

// Rotates a 12-bit mask upward by r pitch classes (r in 0..11).
int rotate12 (int mask, int r)
{
    // Bits pushed past the eleventh return at the bottom through the right shift: 1 << 11 rotated
    // by 1 becomes 4096 | 1, and the final mask leaves 1. With r = 0 the right shift contributes
    // nothing, provided the mask has no bits above the twelfth.
    return ((mask << r) | (mask >> (12 - r))) & 0xFFF;
}

// These tables hold cents above degree 0, which sounds at the reference key. They are compared
// without tolerance, so a digit changed here or in the catalogue makes the test fail.
const double kTableP[12] { 0, 90.225, 203.91, 294.135, 407.82, 498.045, 611.73, 701.955, 792.18, 905.865, 996.09, 1109.775 };
const double kTableJ[12] { 0, 111.731, 203.91, 315.641, 386.314, 498.045, 590.224, 701.955, 813.686, 884.359, 996.09, 1088.269 };
const double kTableS[22] { 0, 90.22, 111.73, 182.4, 203.91, 294.13, 315.64, 386.31, 407.82, 498.04, 519.55,
                           590.22, 611.73, 701.96, 792.18, 813.69, 884.36, 905.87, 996.09, 1017.6, 1088.27, 1109.78 };
// Steps of 100 cents except at degrees 4 and 11, which lie 50 cents lower, at 350 and 1050.
const double kArabic12[12] { 0, 100, 200, 300, 350, 500, 600, 700, 800, 900, 1000, 1050 };
} // namespace

// Pins the order of the catalogue as well as its contents, since the other tests address systems
// by number.
TEST (MusicalSystems, CatalogueHasElevenSystemsWithTheirTunings)
{
    struct Row
    {
        const char* name;
        const char* shortName;
        int degrees;
        const double* table; // null: equal steps of 1200 / degrees
    };
    const Row rows[] {
        { "Western 12-TET", "12TET", 12, nullptr },
        { "Pythagorean", "Pyth", 12, kTableP },
        { "Just Intonation", "JI", 12, kTableJ },
        { "Arabic 12-tone", "Arb12", 12, kArabic12 },
        { "Chinese pentatonic", "ChPent", 12, kTableJ },
        { "Indian raga (12)", "Raga12", 12, kTableJ },
        { "Arabic maqam (24)", "Maqam24", 24, nullptr },
        { "Turkish makam (53)", "Makam53", 53, nullptr },
        { "Indian 22-shruti", "Shruti22", 22, kTableS },
        { "Persian dastgah", "Dastgah", 24, nullptr },
        { "Chinese 12-lu", "12lu", 12, kTableP },
    };

    const auto& systems = getMusicalSystems();
    // Stops the test on a wrong size, because the loop below indexes eleven entries without a
    // further check.
    ASSERT_EQ (systems.size(), 11u);
    EXPECT_EQ (&systems, &getMusicalSystems()) << "built once";

    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = systems[static_cast<size_t> (i)];
        const Row& r = rows[i];
        EXPECT_STREQ (s.name, r.name);
        EXPECT_STREQ (s.shortName, r.shortName);
        // System 0 alone is marked as using the western scales; its own scale list is empty, as
        // the next test confirms.
        EXPECT_EQ (s.westernScales, i == 0);
        EXPECT_EQ (s.tuning.degreeCount, r.degrees);
        EXPECT_EQ (s.tuning.periodCents, 1200.0);
        EXPECT_EQ (s.tuning.refKey, 69);
        EXPECT_EQ (s.tuning.refHz, 440.0);
        // Compares addresses, so the lookup has to return the catalogue's own element and not an
        // equal copy.
        EXPECT_EQ (&getMusicalSystem (i), &s);
        // Runs through 64 slots and not just the used ones: from the degree count upward the
        // expected value stays 0.
        for (int k = 0; k < 64; ++k)
        {
            double expected = 0.0;
            if (k < r.degrees)
            {
                if (r.table != nullptr)
                    expected = r.table[k];
                else if (r.degrees == 53)
                    expected = k * (1200.0 / 53.0); // k times the quotient, exactly
                else
                    expected = k * (1200.0 / r.degrees);
            }
            // Exact comparison of doubles makes the order of arithmetic matter. Multiplying k by
            // 1200 first and then dividing by 53 may round differently in the last bit from k
            // times the quotient.
            EXPECT_EQ (s.tuning.cents[static_cast<size_t> (k)], expected) << "degree " << k;
        }
    }
}

// Rows of one system must stand in the order of its scale list, because a scale's position is the
// number that callers pass to seedDegreeMask.
TEST (MusicalSystems, ScalesOfTheBuiltInSystems)
{
    struct Row
    {
        int system;
        const char* name;
        const char* shortName;
        // The numbers behind each list live as long as the rows array, because the rows are
        // aggregate-initialised in place. Giving Row a constructor that takes the list would lose
        // that and leave the lists dangling.
        std::initializer_list<int> degrees;
    };
    const Row rows[] {
        { 1, "Major", "Maj", { 0, 2, 4, 5, 7, 9, 11 } },
        { 1, "Minor", "Min", { 0, 2, 3, 5, 7, 8, 10 } },
        { 2, "Major", "Maj", { 0, 2, 4, 5, 7, 9, 11 } },
        { 2, "Minor", "Min", { 0, 2, 3, 5, 7, 8, 10 } },
        { 2, "Pentatonic", "Pen", { 0, 2, 4, 7, 9 } },
        { 3, "Rast", "Rast", { 0, 2, 4, 5, 7, 9, 11 } },
        { 3, "Bayati", "Bay", { 0, 2, 3, 5, 7, 8, 10 } },
        { 4, "Gong", "Gong", { 0, 2, 4, 7, 9 } },
        { 4, "Zhi", "Zhi", { 0, 2, 5, 7, 9 } },
        { 5, "Bhairav", "Bhrv", { 0, 1, 4, 5, 7, 8, 11 } },
        { 5, "Yaman", "Yamn", { 0, 2, 4, 6, 7, 9, 11 } },
        { 6, "Rast", "Rast", { 0, 4, 7, 10, 14, 18, 21 } },
        { 6, "Bayati", "Bay", { 0, 3, 6, 10, 14, 16, 20 } },
        { 6, "Hijaz", "Hij", { 0, 2, 8, 10, 14, 16, 22 } },
        { 6, "Saba", "Saba", { 0, 3, 6, 8, 14, 16, 20 } },
        { 7, "Rast", "Rast", { 0, 9, 17, 22, 31, 40, 48 } },
        { 7, "Ussak", "Ussk", { 0, 8, 13, 22, 31, 39, 48 } },
        { 7, "Hicaz", "Hcz", { 0, 5, 17, 22, 31, 36, 48 } },
        { 8, "Yaman", "Yamn", { 0, 4, 7, 12, 13, 17, 20 } },
        { 8, "Bhairav", "Bhrv", { 0, 2, 7, 9, 13, 15, 20 } },
        { 8, "Kafi", "Kafi", { 0, 4, 6, 9, 13, 17, 18 } },
        { 9, "Shur", "Shur", { 0, 3, 6, 10, 14, 16, 20 } },
        { 9, "Homayun", "Hmyn", { 0, 2, 8, 10, 14, 16, 20 } },
        { 9, "Mahur", "Mahr", { 0, 4, 8, 10, 14, 18, 22 } },
        { 10, "Gong", "Gong", { 0, 2, 4, 7, 9 } },
        { 10, "Shang", "Shng", { 0, 2, 5, 7, 10 } },
        { 10, "Jue", "Jue", { 0, 3, 5, 8, 10 } },
        { 10, "Zhi", "Zhi", { 0, 2, 5, 7, 9 } },
        { 10, "Yu", "Yu", { 0, 3, 5, 7, 10 } },
    };

    // Counts the rows seen so far for each system. The count serves first as the position of the
    // next expected scale and at the end as the expected size of the list.
    int expectedCount[11] {};
    for (const Row& r : rows)
    {
        const auto& scales = getMusicalSystems()[static_cast<size_t> (r.system)].scales;
        // The post-increment hands out positions from 0: the three rows of system 2 are compared
        // with its scales 0, 1 and 2.
        const int i = expectedCount[r.system]++;
        ASSERT_LT (i, static_cast<int> (scales.size())) << "system " << r.system;
        const auto& s = scales[static_cast<size_t> (i)];
        SCOPED_TRACE (std::string ("system ") + std::to_string (r.system) + " " + r.name);
        EXPECT_STREQ (s.name, r.name);
        EXPECT_STREQ (s.shortName, r.shortName);
        EXPECT_EQ (s.degrees, degreeFlags (r.degrees));
    }
    // Catches scales that have no row above. System 0 has no rows, so its count stays 0 and its
    // list must be empty.
    for (int sys = 0; sys < 11; ++sys)
        EXPECT_EQ (getMusicalSystems()[static_cast<size_t> (sys)].scales.size(), static_cast<size_t> (expectedCount[sys]))
            << "system " << sys;
}

// A bad index is answered with system 0, never with null, whereas the user entry lookup does
// answer null. Callers of the second must therefore check the result.
TEST (MusicalSystems, BadIndicesFallBackToSystemZero)
{
    const auto& western = getMusicalSystems()[0];
    // Read at run time because another test may already have registered user systems; n is then
    // the first index past them.
    const int n = getNumMusicalSystems();
    ASSERT_GE (n, 11);

    for (int index : { -1, -3, INT_MIN, n, n + 1, INT_MAX })
    {
        EXPECT_EQ (&getMusicalSystem (index), &western) << index;
        EXPECT_STREQ (getMusicalSystem (index).name, "Western 12-TET") << index;
        EXPECT_EQ (core::getUserSystemEntry (index), nullptr) << index;
    }
    // Index 11 is a user system only once one is registered.
    if (n == 11)
    {
        EXPECT_EQ (&getMusicalSystem (11), &western);
    }

    // Valid indices of built-in systems have no user entry either, so null does not by itself mean
    // that the index is out of range.
    for (int index : { 0, 3, 10 })
        EXPECT_EQ (core::getUserSystemEntry (index), nullptr) << index;
}

// Fixes the order of the seventeen scale types, whose positions are the type numbers taken by
// buildScaleMask.
TEST (ScaleDefinitions, TwelveToneTable)
{
    struct Row
    {
        const char* name;
        const char* shortName;
        std::initializer_list<int> semitones;
        // Bit k stands for k semitones above the root. Major is 1 + 4 + 16 + 32 + 128 + 512 + 2048
        // = 2741.
        int mask;
    };
    const Row rows[] {
        { "Chromatic", "Chr", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 4095 },
        { "Major", "Maj", { 0, 2, 4, 5, 7, 9, 11 }, 2741 },
        { "Minor", "Min", { 0, 2, 3, 5, 7, 8, 10 }, 1453 },
        { "Dorian", "Dor", { 0, 2, 3, 5, 7, 9, 10 }, 1709 },
        { "Phrygian", "Phr", { 0, 1, 3, 5, 7, 8, 10 }, 1451 },
        { "Lydian", "Lyd", { 0, 2, 4, 6, 7, 9, 11 }, 2773 },
        { "Mixolydian", "Mix", { 0, 2, 4, 5, 7, 9, 10 }, 1717 },
        { "Locrian", "Loc", { 0, 1, 3, 5, 6, 8, 10 }, 1387 },
        { "Pentatonic", "Pen", { 0, 2, 4, 7, 9 }, 661 },
        { "Blues", "Blu", { 0, 3, 5, 6, 7, 10 }, 1257 },
        { "Harmonic Minor", "HMn", { 0, 2, 3, 5, 7, 8, 11 }, 2477 },
        { "Melodic Minor", "MMn", { 0, 2, 3, 5, 7, 9, 11 }, 2733 },
        { "Whole Tone", "WTn", { 0, 2, 4, 6, 8, 10 }, 1365 },
        { "Diminished H-W", "DH", { 0, 1, 3, 4, 6, 7, 9, 10 }, 1755 },
        { "Diminished W-H", "DW", { 0, 2, 3, 5, 6, 8, 9, 11 }, 2925 },
        { "Pentatonic Min", "PnM", { 0, 3, 5, 7, 10 }, 1193 },
        { "Arpeggio", "Arp", { 0, 4, 7 }, 145 },
    };

    const auto& scales = ScaleDefinitions::getScales();
    ASSERT_EQ (scales.size(), 17u);
    for (int t = 0; t < 17; ++t)
    {
        SCOPED_TRACE (rows[t].name);
        EXPECT_STREQ (scales[static_cast<size_t> (t)].name, rows[t].name);
        EXPECT_STREQ (scales[static_cast<size_t> (t)].shortName, rows[t].shortName);
        // Checks the row against itself: the semitone list and the number are two spellings of one
        // scale, so a typing slip in either shows up here and is not blamed on the library.
        EXPECT_EQ (pitchBits (rows[t].semitones), rows[t].mask);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (scales[static_cast<size_t> (t)].semitones[static_cast<size_t> (k)], ((rows[t].mask >> k) & 1) != 0) << k;
        // Root 0 leaves the scale unrotated, so the result must be the table's mask itself.
        EXPECT_EQ (ScaleDefinitions::buildScaleMask (0, t), rows[t].mask);
    }
}

// Takes the mask on root 0 as the base and checks only how it moves with the root; the base masks
// themselves are pinned by the table test.
TEST (ScaleDefinitions, BuildScaleMaskPlacesEveryTypeOnAnyRoot)
{
    // Roots far outside 0..11 and negative ones land on their pitch class.
    const int roots[] { 0, 1, 2, 5, 11, 12, 13, 100, -1, -3, -12, -13, -1000, INT_MAX, INT_MIN };
    for (int t = 0; t < 17; ++t)
    {
        const int atC = ScaleDefinitions::buildScaleMask (0, t);
        for (int root : roots)
        {
            // The remainder in C++ takes the sign of the dividend, so it is lifted by 12 and
            // reduced again: -13 gives -1, then 11. INT_MIN gives -8, then 4.
            const int pc = static_cast<int> (((static_cast<long long> (root) % 12) + 12) % 12);
            EXPECT_EQ (ScaleDefinitions::buildScaleMask (root, t), rotate12 (atC, pc)) << "type " << t << " root " << root;
        }
    }

    // Major on 2 covers 2, 4, 6, 7, 9, 11 and 13, the last wrapping to 1: 4 + 16 + 64 + 128 + 512
    // + 2048 + 2 = 2774. Roots wrap in this way, while scale types out of range are clamped to the
    // nearest end.
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (2, 1), 2774);  // D major
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (9, 2), 2741);  // A minor holds C major's notes
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (-3, 2), 2741); // ... also from below
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (-1, 0), 4095);
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (0, 99), 145);       // clamped to "Arpeggio"
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (7, INT_MAX), pitchBits ({ 7, 11, 2 }));
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (0, -5), 4095);      // clamped to "Chromatic"
    EXPECT_EQ (ScaleDefinitions::buildScaleMask (0, INT_MIN), 4095);
}

// A positive step moves notes up and a negative one down, both modulo 12. Moving { 0, 4, 7 } by -4
// gives -4, 0 and 3, and -4 wraps to 8.
TEST (ScaleDefinitions, RotatePitchClassesWrapsWithinTwelveBits)
{
    struct Case
    {
        int mask, by, expected;
    };
    const Case cases[] {
        { 1, 1, 2 },
        { 1 << 11, 1, 1 },                        // the top bit comes round to C
        { 1, -1, 1 << 11 },                       // ... and C goes down to B
        { pitchBits ({ 0, 4, 7 }), 12, pitchBits ({ 0, 4, 7 }) },
        { pitchBits ({ 0, 4, 7 }), -4, pitchBits ({ 8, 0, 3 }) },
        { pitchBits ({ 0, 2, 4, 5, 7, 9, 11 }), 2, pitchBits ({ 2, 4, 6, 7, 9, 11, 1 }) },
        { (1 << 12) | 1, 0, 1 },                  // bits above the twelfth are dropped
        { 4095, 5, 4095 },
        { 0, 7, 0 },
        { 1, INT_MAX, 1 << 7 },                   // INT_MAX is 7 modulo 12
        { 1, INT_MIN, 1 << 4 },                   // INT_MIN is 4 modulo 12
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScaleDefinitions::rotatePitchClasses (c.mask, c.by), c.expected) << "mask " << c.mask << " by " << c.by;
}

// Negative numbers count down from C, so -1 is B and not a mirrored C#. That needs a remainder
// that is never negative, which the two extreme values also exercise.
TEST (ScaleDefinitions, NoteNamesWrapAnyInteger)
{
    const char* names[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int k = 0; k < 12; ++k)
        EXPECT_STREQ (ScaleDefinitions::noteName (k), names[k]);
    EXPECT_STREQ (ScaleDefinitions::noteName (-1), "B");
    EXPECT_STREQ (ScaleDefinitions::noteName (14), "D");
    EXPECT_STREQ (ScaleDefinitions::noteName (-12), "C");
    EXPECT_STREQ (ScaleDefinitions::noteName (INT_MAX), "G"); // 2147483647 = 12 x 178956970 + 7
    EXPECT_STREQ (ScaleDefinitions::noteName (INT_MIN), "E"); // -2147483648 = 12 x -178956971 + 4
}

// The mask comes from moving the scale's degrees up by the root's degree and wrapping them at the
// degree count. An index beyond the scale list is clamped to its first or last scale; a system
// without scales yields every degree.
TEST (SeedDegreeMask, ScalesPlacedOnRootsInEachTuning)
{
    struct Case
    {
        int system, root, scale;
        uint64_t expected;
    };
    // To trace a twelve-degree row, take root 2 in system 1: key 69 has pitch class 9, and 2 - 9
    // wraps to degree 5. Major moved by 5 gives 5, 7, 9, 10, 12, 14 and 16, of which the last
    // three wrap to 0, 2 and 4. With 53 degrees, root 9 is 477 / 12 truncated, degree 39.
    const Case cases[] {
        // System 0 has no scales of its own: every degree, whatever root and scale.
        { 0, 0, 0, 4095 },
        { 0, 7, 3, 4095 },
        { 0, -5, 99, 4095 },
        // Twelve degrees counted from key 69 (A): the scale starts on the
        // degree whose key has the root's pitch class, C on degree 3.
        { 1, 9, 0, degreeBits ({ 0, 2, 4, 5, 7, 9, 11 }) },
        { 1, 0, 0, degreeBits ({ 3, 5, 7, 8, 10, 0, 2 }) },
        { 1, 2, 0, degreeBits ({ 5, 7, 9, 10, 0, 2, 4 }) },
        { 1, 14, 0, degreeBits ({ 5, 7, 9, 10, 0, 2, 4 }) },
        { 1, -10, 0, degreeBits ({ 5, 7, 9, 10, 0, 2, 4 }) },
        { 2, 0, 2, degreeBits ({ 3, 5, 7, 10, 0 }) },
        { 10, 11, 4, degreeBits ({ 2, 5, 7, 9, 0 }) }, // "Yu" on B, degree 2
        // 24 degrees: a semitone is two degrees.
        { 6, 0, 0, degreeBits ({ 0, 4, 7, 10, 14, 18, 21 }) },
        { 6, 1, 0, degreeBits ({ 2, 6, 9, 12, 16, 20, 23 }) },
        { 6, 0, 99, degreeBits ({ 0, 3, 6, 8, 14, 16, 20 }) }, // last scale, "Saba"
        { 6, 0, -4, degreeBits ({ 0, 4, 7, 10, 14, 18, 21 }) }, // first scale
        { 6, 11, 0, degreeBits ({ 22, 2, 5, 8, 12, 16, 19 }) }, // degree 22, wrapping
        { 6, -1, 0, degreeBits ({ 22, 2, 5, 8, 12, 16, 19 }) }, // -2 degrees: the same place
        { 9, 9, 2, degreeBits ({ 18, 22, 2, 4, 8, 12, 16 }) },
        // 53 degrees: root 1 is degree 4 (53 / 12 truncated), root 3 degree 13.
        { 7, 1, 0, degreeBits ({ 4, 13, 21, 26, 35, 44, 52 }) },
        { 7, 3, 0, degreeBits ({ 13, 22, 30, 35, 44, 0, 8 }) },
        { 7, 9, 2, degreeBits ({ 39, 44, 3, 8, 17, 22, 34 }) },
        // 22 degrees: root 6 is degree 11.
        { 8, 6, 0, degreeBits ({ 11, 15, 18, 1, 2, 6, 9 }) },
        // Out-of-range system indices use system 0.
        { -1, 3, 1, 4095 },
        { 100000, 3, 1, 4095 },
    };
    for (const Case& c : cases)
        EXPECT_EQ (seedDegreeMask (c.system, c.root, c.scale), c.expected)
            << "system " << c.system << " root " << c.root << " scale " << c.scale;
}

// Tests the first step of seedDegreeMask by itself. Twelve degrees get a rule of their own because
// there each degree belongs to one pitch class; for other counts the reference key plays no part.
TEST (RootDegree, TwelveDegreesFollowTheReferenceKeyOtherCountsSpreadTheRoot)
{
    struct Case
    {
        int degrees, refKey, root, expected;
    };
    // The reference key is reduced to its pitch class too: -5 has class 7, so root 0 lies at 0 -
    // 7, which wraps to degree 5. A degree count of zero or less has no degree to choose and gives
    // 0.
    const Case cases[] {
        // Twelve degrees: the degree whose key has the root's pitch class.
        { 12, 69, 0, 3 },
        { 12, 69, 9, 0 },
        { 12, 69, 2, 5 },
        { 12, 69, 11, 2 },
        { 12, 69, -1, 2 },
        { 12, 69, 21, 0 },
        { 12, 60, 0, 0 },
        { 12, 60, 7, 7 },
        { 12, 62, 2, 0 },
        { 12, -5, 0, 5 },
        { 12, 69, INT_MAX, 10 }, // pitch class 7
        { 12, 69, INT_MIN, 7 },  // pitch class 4
        // Other counts: trunc(root x degrees / 12), whatever the reference.
        { 24, 69, 1, 2 },
        { 24, 60, 9, 18 },
        { 53, 69, 1, 4 },
        { 53, 69, 9, 39 },
        { 22, 69, 6, 11 },
        { 53, 69, -1, 49 }, // trunc(-53 / 12) = -4, wrapped into the period
        { 1, 69, 7, 0 },
        { 0, 69, 7, 0 },
        { -3, 69, 7, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ (core::rootDegree (c.degrees, c.refKey, c.root), c.expected)
            << c.degrees << " degrees, reference " << c.refKey << ", root " << c.root;
}

TEST (SeedDegreeMask, HugeRootsStayInsideTheTuning)
{
    // Any root lands on a degree of the system: the scale keeps its size and
    // no bit above the degree count is set.
    for (int system : { 1, 6, 7, 8 })
    {
        // The four systems chosen cover degree counts of 12, 24, 53 and 22, and so both rules for
        // placing the root.
        const auto& s = getMusicalSystem (system);
        const int n = s.tuning.degreeCount;
        for (int root : { INT_MAX, INT_MIN, INT_MAX - 5, INT_MIN + 7, 1000003, -1000003 })
        {
            const uint64_t m = seedDegreeMask (system, root, 0);
            int expectedSize = 0;
            for (bool b : s.scales[0].degrees)
                expectedSize += b ? 1 : 0;
            // Two scale degrees that landed on the same place would merge into one bit, so an
            // unchanged number of bits shows that the move kept them apart.
            EXPECT_EQ (__builtin_popcountll (m), expectedSize) << system << " " << root;
            // The shift is defined only while n is below 64; the largest count used here is 53. A
            // system of 64 degrees could not be added to this loop as it stands.
            EXPECT_EQ (m >> n, 0u) << system << " " << root;
        }
    }
    // In twelve degrees the root is simply taken modulo 12.
    EXPECT_EQ (seedDegreeMask (1, INT_MAX, 0), seedDegreeMask (1, 7, 0));
    // INT_MAX has pitch class 7 and INT_MIN has 4, as in the note name test.
    EXPECT_EQ (seedDegreeMask (1, INT_MIN, 0), seedDegreeMask (1, 4, 0));
}

// A key's distance from the reference key splits into whole periods, rounded down, and a degree
// from 0 upward. The frequency is the reference times 2 to the power of the total cents over 1200.
TEST (Tuning, FrequencyForKeyInEverySystem)
{
    for (int sys = 0; sys < 11; ++sys)
    {
        const auto& t = getMusicalSystem (sys).tuning;
        // At the reference key both the period and the degree are 0, so the factor is 1 and the
        // result must be exact.
        EXPECT_EQ (t.frequencyForKey (69), 440.0) << sys;
        if (t.degreeCount == 12)
        {
            EXPECT_DOUBLE_EQ (t.frequencyForKey (81), 880.0) << sys;
            EXPECT_DOUBLE_EQ (t.frequencyForKey (57), 220.0) << sys;
            EXPECT_DOUBLE_EQ (t.frequencyForKey (45), 110.0) << sys;
        }
        // One period up and down from the reference, whatever the degree count.
        EXPECT_DOUBLE_EQ (t.frequencyForKey (69 + t.degreeCount), 880.0) << sys;
        EXPECT_DOUBLE_EQ (t.frequencyForKey (69 - 2 * t.degreeCount), 110.0) << sys;
    }

    struct Case
    {
        int system, key;
        double cents; // above A4
    };
    // Keys below the reference show the rounding down. Key 58 in system 2 is 11 below, hence
    // degree 1 of period -1: 111.731 - 1200. Key 104 in system 8 is 35 above, hence degree 13 of
    // period 1: 1200 + 701.96.
    const Case cases[] {
        { 0, 60, -900.0 },
        { 0, 70, 100.0 },
        { 1, 70, 90.225 },
        { 1, 68, 1109.775 - 1200.0 },
        { 2, 58, 111.731 - 1200.0 },
        { 3, 73, 350.0 },
        { 3, 80, 1050.0 },
        { 6, 81, 600.0 },          // degree 12 of 24
        { 9, 81, 600.0 },
        { 6, 68, 1150.0 - 1200.0 }, // degree 23 of period -1
        { 7, 70, 1200.0 / 53.0 },
        { 7, 68, 52 * (1200.0 / 53.0) - 1200.0 },
        { 8, 70, 90.22 },
        { 8, 68, 1109.78 - 1200.0 },
        { 8, 69 + 22 + 13, 1200.0 + 701.96 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR (getMusicalSystem (c.system).tuning.frequencyForKey (c.key), 440.0 * std::pow (2.0, c.cents / 1200.0), 1e-9)
            << "system " << c.system << " key " << c.key;

    // These two figures are rounded decimals that do not depend on the formula above; each
    // tolerance is half a unit of the last digit given.
    EXPECT_NEAR (getMusicalSystem (0).tuning.frequencyForKey (60), 261.6256, 5e-5);
    EXPECT_NEAR (getMusicalSystem (6).tuning.frequencyForKey (81), 622.25, 5e-3);
}

// Separates values that coincide in the built-in systems: here the period is not 1200 cents and
// the reference is neither key 69 nor 440 Hz.
TEST (Tuning, FrequencyForKeyOfUnusualTunings)
{
    // A non-octave period and a reference other than A4.
    core::Tuning t = equalTuning (5, 1900.0, 60, 261.0);
    // The step is 380 cents. Key 52 lies 8 below the reference, which is period -2 and degree 2,
    // so 760 - 3800 cents. The exponent is still divided by 1200, the cents in an octave, and not
    // by the period.
    EXPECT_EQ (t.frequencyForKey (60), 261.0);
    EXPECT_DOUBLE_EQ (t.frequencyForKey (65), 261.0 * std::pow (2.0, 1900.0 / 1200.0));
    EXPECT_DOUBLE_EQ (t.frequencyForKey (59), 261.0 * std::pow (2.0, (4 * 380.0 - 1900.0) / 1200.0));
    EXPECT_DOUBLE_EQ (t.frequencyForKey (52), 261.0 * std::pow (2.0, (2 * 380.0 - 2 * 1900.0) / 1200.0));

    // A single degree: every key is a period apart.
    core::Tuning one = equalTuning (1, 700.0);
    // Two keys above the reference make two periods of 700 cents, since degree 0 is the only one
    // there is.
    EXPECT_DOUBLE_EQ (one.frequencyForKey (71), 440.0 * std::pow (2.0, 1400.0 / 1200.0));

    // Without degrees the tuning is unusable and answers 440.
    core::Tuning none = equalTuning (12, 1200.0);
    none.degreeCount = 0;
    EXPECT_EQ (none.frequencyForKey (12), 440.0);
    none.degreeCount = -7;
    EXPECT_EQ (none.frequencyForKey (100), 440.0);

    // Extreme keys and reference keys neither overflow nor give NaN.
    core::Tuning far = equalTuning (12, 1200.0, INT_MIN);
    for (int key : { INT_MIN, INT_MAX, 0 })
    {
        EXPECT_FALSE (std::isnan (getMusicalSystem (7).tuning.frequencyForKey (key))) << key;
        EXPECT_FALSE (std::isnan (far.frequencyForKey (key))) << key;
        // Only the sign and NaN are checked, because at such distances the power can leave the
        // range of a double: infinity far above the reference and 0 far below are both accepted.
        EXPECT_GE (far.frequencyForKey (key), 0.0) << key;
    }
    EXPECT_EQ (far.frequencyForKey (INT_MIN), 440.0);

    // A default tuning is twelve-tone equal temperament at A4 = 440 Hz.
    core::Tuning def;
    EXPECT_EQ (def.degreeCount, 12);
    EXPECT_NEAR (def.frequencyForKey (60), 261.6256, 5e-5);
}

// Follows one user system from registration through adding and removing modes. The steps build on
// one another: later checks rely on the sixteen modes added earlier and on the second system
// registered in between.
TEST (UserSystems, RegistrationLookupAndModes)
{
    // Modes can be changed only on registered user systems. Built-in index 3, a negative index and
    // the first unused index are each refused with false.
    EXPECT_FALSE (core::addUserSystemMode (3, "X", "X", degreeFlags ({ 0 })));
    EXPECT_FALSE (core::addUserSystemMode (-20, "X", "X", degreeFlags ({ 0 })));
    EXPECT_FALSE (core::addUserSystemMode (getNumMusicalSystems(), "X", "X", degreeFlags ({ 0 })));
    EXPECT_FALSE (core::removeUserSystemMode (3, 0));

    // The next system must get this number as its index, whatever other tests have registered
    // before.
    const int before = getNumMusicalSystems();
    const core::Tuning tuning = equalTuning (19, 1200.0, 60, 261.5);
    const int index = core::registerUserSystem ("Nineteen tone", "NINETEE", tuning, 0x1234u);
    ASSERT_EQ (index, before);
    ASSERT_GE (index, 11);
    EXPECT_EQ (getNumMusicalSystems(), before + 1);

    // This pointer is used until the end of the test, across a further registration and mode
    // changes, so an entry must not move once it is registered.
    core::UserSystemEntry* e = core::getUserSystemEntry (index);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->name, "Nineteen tone");
    EXPECT_EQ (e->shortName, "NINETEE");
    EXPECT_EQ (e->contentHash, 0x1234u);
    EXPECT_FALSE (e->hidden);

    const auto& sys = getMusicalSystem (index);
    // Compares pointers, not text: the system borrows its names from the strings in the entry, so
    // those strings must neither move nor change while the system is in use.
    EXPECT_EQ (sys.name, e->name.c_str());
    EXPECT_EQ (sys.shortName, e->shortName.c_str());
    EXPECT_FALSE (sys.westernScales);
    EXPECT_EQ (sys.tuning.degreeCount, 19);
    EXPECT_EQ (sys.tuning.refKey, 60);
    EXPECT_EQ (sys.tuning.cents, tuning.cents);
    EXPECT_TRUE (sys.scales.empty());
    // Room for the full sixteen modes is there from the start, so a vector filled up to that limit
    // does not have to move its elements.
    EXPECT_GE (e->system.scales.capacity(), 16u);

    // Without modes a user system plays every degree.
    EXPECT_EQ (seedDegreeMask (index, 5, 0), (uint64_t { 1 } << 19) - 1);

    // Sixteen modes fit; the seventeenth is refused and changes nothing.
    std::vector<const char*> namePointers;
    for (int m = 0; m < 16; ++m)
    {
        // Mode m holds degrees 0 and m + 1, so every mode has a different mask and a wrong scale
        // index shows in the result. The highest degree is 16, still inside the 19.
        ASSERT_TRUE (core::addUserSystemMode (index, "Mode " + std::to_string (m), "M" + std::to_string (m), degreeFlags ({ 0, m + 1 })));
        namePointers.push_back (getMusicalSystem (index).scales.back().name);
    }
    EXPECT_FALSE (core::addUserSystemMode (index, "Mode 16", "M16", degreeFlags ({ 0 })));
    ASSERT_EQ (getMusicalSystem (index).scales.size(), 16u);
    // The names are stored apart from the scales, so the refused mode must not leave its name
    // behind.
    EXPECT_EQ (e->scaleNames.size(), 16u);

    // Names stay where they are while other systems come and go.
    const core::MusicalSystem* before16 = &getMusicalSystem (index);
    const int other = core::registerUserSystem ("Other", "OTHER", equalTuning (7, 1200.0), 1);
    ASSERT_EQ (other, index + 1);
    EXPECT_TRUE (core::addUserSystemMode (other, "All", "All", degreeFlags ({ 0, 1, 2, 3, 4, 5, 6 })));
    for (int m = 0; m < 16; ++m)
    {
        // The first check finds the pointer unchanged and the next finds the text behind it
        // unchanged; neither alone would show both.
        EXPECT_EQ (getMusicalSystem (index).scales[static_cast<size_t> (m)].name, namePointers[static_cast<size_t> (m)]);
        EXPECT_EQ (std::string (namePointers[static_cast<size_t> (m)]), "Mode " + std::to_string (m));
    }
    EXPECT_EQ (&getMusicalSystem (index), before16);

    // Modes are used by the degree masks: "Mode 4" is degrees 0 and 5; root 2
    // spreads to degree (2 x 19) / 12 = 3.
    EXPECT_EQ (seedDegreeMask (index, 0, 4), degreeBits ({ 0, 5 }));
    EXPECT_EQ (seedDegreeMask (index, 2, 4), degreeBits ({ 3, 8 }));
    // Scale 99 is clamped to the last mode, "Mode 15", which holds degrees 0 and 16.
    EXPECT_EQ (seedDegreeMask (index, 0, 99), degreeBits ({ 0, 16 }));

    // Removing a mode publishes a new list; a reference taken before keeps the
    // list it had.
    const core::MusicalSystem& old = getMusicalSystem (index);
    ASSERT_TRUE (core::removeUserSystemMode (index, 0));
    // Fifteen modes remain, at positions 0 to 14, so 15 is now one past the end.
    EXPECT_FALSE (core::removeUserSystemMode (index, 15));
    EXPECT_FALSE (core::removeUserSystemMode (index, -1));
    EXPECT_EQ (old.scales.size(), 16u);
    EXPECT_STREQ (old.scales[0].name, "Mode 0");
    ASSERT_EQ (getMusicalSystem (index).scales.size(), 15u);
    EXPECT_STREQ (getMusicalSystem (index).scales[0].name, "Mode 1");
    // The removal freed one place: this mode brings the list back to sixteen and the next one is
    // refused again.
    EXPECT_TRUE (core::addUserSystemMode (index, "Again", "Ag", degreeFlags ({ 0 })));
    EXPECT_FALSE (core::addUserSystemMode (index, "Too many", "TM", degreeFlags ({ 0 })));

    // A hidden system keeps its index and still resolves.
    e->hidden = true;
    EXPECT_EQ (core::getUserSystemEntry (index), e);
    EXPECT_STREQ (getMusicalSystem (index).name, "Nineteen tone");
    EXPECT_EQ (getNumMusicalSystems(), before + 2);
    e->hidden = false;
}

// Covers both ends of the range of degree counts, 64 and 1, first without modes and then with one.
TEST (UserSystems, SeedDegreeMaskOfWideAndNarrowTunings)
{
    const int wide = core::registerUserSystem ("Sixty-four", "SIXTYFO", equalTuning (64, 1200.0), 2);
    ASSERT_GE (wide, 11);
    EXPECT_EQ (seedDegreeMask (wide, 3, 0), ~uint64_t { 0 }); // every degree, no 64-bit shift
    ASSERT_TRUE (core::addUserSystemMode (wide, "Ends", "E", degreeFlags ({ 0, 63 })));
    EXPECT_EQ (seedDegreeMask (wide, 0, 0), degreeBits ({ 0, 63 }));
    // Root 3 is 3 x 64 / 12 = 16, and degree 63 moves to 79, which wraps to 15. Root -3 gives -16,
    // which wraps to 48, and 63 + 48 = 111 wraps to 47.
    EXPECT_EQ (seedDegreeMask (wide, 3, 0), degreeBits ({ 16, 15 })); // root 3 = degree 16
    EXPECT_EQ (seedDegreeMask (wide, -3, 0), degreeBits ({ 48, 47 }));

    const int single = core::registerUserSystem ("One", "ONE", equalTuning (1, 1200.0), 3);
    // With a single degree any root wraps to degree 0, so the mask is 1 with or without a mode.
    EXPECT_EQ (seedDegreeMask (single, 7, 0), 1u);
    ASSERT_TRUE (core::addUserSystemMode (single, "All", "All", degreeFlags ({ 0 })));
    EXPECT_EQ (seedDegreeMask (single, 7, 0), 1u);
}

TEST (UserSystems, RegistryRefusesEntriesBeyondItsCapacity)
{
    // Uses a registry of its own, so filling it takes no room from the shared one that the other
    // tests register in.
    auto registry = std::make_unique<core::detail::UserSystemRegistry>();
    const core::Tuning t = equalTuning (12, 1200.0);
    // The registry counts its entries from 0, without the offset for built-in systems that
    // registerUserSystem adds. Equal names are accepted; only the hash differs between these
    // entries.
    for (int k = 0; k < core::detail::UserSystemRegistry::kCapacity; ++k)
        ASSERT_EQ (registry->append ("T", "T", t, static_cast<uint64_t> (k)), k);
    // A full registry answers -1 and leaves its count as it was, so the entries already stored
    // remain reachable.
    EXPECT_EQ (registry->append ("Full", "F", t, 0), -1);
    EXPECT_EQ (registry->count(), core::detail::UserSystemRegistry::kCapacity);
    EXPECT_EQ (registry->entry (registry->count()), nullptr);
    EXPECT_EQ (registry->entry (-1), nullptr);
    // The hash was set to the position at which the entry was added, so it shows that entry 17 is
    // the one stored there.
    EXPECT_EQ (registry->entry (17)->contentHash, 17u);
}

// Registers systems and edits their modes on one thread while another looks
// them up the way the audio thread does. Run under ThreadSanitizer this must
// stay quiet; in any build every lookup must see whole entries.
TEST (UserSystems, LookupsWhileAnotherThreadRegisters)
{
    // More than 60 systems, so the degree counts run from 1 to 60 and then start again, staying
    // within the 64 places of a tuning.
    constexpr int kSystems = 150;
    const int first = getNumMusicalSystems();
    std::atomic<bool> done { false };
    // The reader counts bad lookups here instead of asserting, and the main thread checks the
    // total once the reader has finished.
    std::atomic<int> torn { 0 };
    std::atomic<long> lookups { 0 };
    std::atomic<bool> started { false };

    std::thread reader ([&] {
        bool last = false;
        started.store (true);
        while (! last)
        {
            // The flag is read before the scan, not after it. Once it is seen set, one more full
            // pass follows, and the acquire makes all registrations visible to it, so every system
            // is looked at even if the writer finishes early.
            last = done.load (std::memory_order_acquire);
            // An index below the published count must already have a complete entry, though
            // further systems may be added during the scan.
            const int n = getNumMusicalSystems();
            for (int index = first; index < n; ++index)
            {
                const core::MusicalSystem& s = getMusicalSystem (index);
                const int k = index - first;
                // System k has k % 60 + 1 degrees and is named "U" + k; every
                // mode m has degree 0 and degree m set.
                if (s.tuning.degreeCount != k % 60 + 1 || s.name == nullptr || s.name[0] != 'U'
                    || std::to_string (k) != s.name + 1)
                    ++torn;
                // The writer may be adding or removing modes at this moment, so the exact number
                // is unknown; only the limit of sixteen and the form of the visible modes can be
                // checked.
                if (s.scales.size() > 16)
                    ++torn;
                for (const auto& scale : s.scales)
                    if (scale.name == nullptr || scale.name[0] != 'm' || ! scale.degrees[0])
                        ++torn;
                (void) seedDegreeMask (index, 5, 1);
                // The hidden mark is loaded atomically because the writer sets it after the system
                // has become visible to this thread.
                if (const core::UserSystemEntry* e = core::getUserSystemEntry (index))
                    (void) e->hidden.load();
                else
                    ++torn;
                ++lookups;
            }
        }
    });

    // Waits until the reader is running; otherwise the writer could finish first and nothing would
    // overlap.
    while (! started.load())
        std::this_thread::yield();
    for (int k = 0; k < kSystems; ++k)
    {
        const int index = core::registerUserSystem ("U" + std::to_string (k), "U", equalTuning (k % 60 + 1, 1200.0), static_cast<uint64_t> (k));
        ASSERT_EQ (index, first + k);
        for (int m = 1; m <= 4; ++m)
            core::addUserSystemMode (index, "m" + std::to_string (m), "m", degreeFlags ({ 0, m }));
        // Removes the second mode in the list while the reader may be walking through it, which
        // relies on a reference taken earlier keeping its old list.
        core::removeUserSystemMode (index, 1);
        core::getUserSystemEntry (index)->hidden = (k % 3 == 0);
    }
    // The release pairs with the reader's acquire, so whoever sees the flag also sees everything
    // registered before it.
    done.store (true, std::memory_order_release);
    // The totals are final only after the join, so the checks have to come below it.
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (lookups.load(), 0);
    EXPECT_EQ (getNumMusicalSystems(), first + kSystems);
    // System 4 has 5 degrees, so the modes with degrees 1 to 4 all fit: four added and one removed
    // leave three.
    EXPECT_EQ (getMusicalSystem (first + 4).scales.size(), 3u);
}
