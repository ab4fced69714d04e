#include "world/Dsp.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

// One rule for every clamp of the world: a value that is not a number goes
// to the floor, so nothing derived from a bad input leaves its range.
TEST (WorldDsp, ClampsSendANaNToTheFloor)
{
    struct Case { float x, lo, hi, expected; };
    const Case cases[] = {
        { kNaN, 0.0f, 1.0f, 0.0f },   { -kNaN, 0.0f, 1.0f, 0.0f }, { -0.5f, 0.0f, 1.0f, 0.0f },
        { 0.25f, 0.0f, 1.0f, 0.25f }, { 1.5f, 0.0f, 1.0f, 1.0f },  { kInf, 0.0f, 1.0f, 1.0f },
        { -kInf, 0.0f, 1.0f, 0.0f },  { kNaN, 0.02f, 0.9f, 0.02f }, { 0.95f, 0.02f, 0.9f, 0.9f },
        { -0.0f, 0.0f, 1.0f, 0.0f }, // the floor itself, with a positive sign
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (sameBits (halc::clampTo (c.x, c.lo, c.hi), c.expected)) << c.x << " in " << c.lo << ".." << c.hi;
        if (c.lo == 0.0f && c.hi == 1.0f)
        {
            EXPECT_TRUE (sameBits (halc::clamp01 (c.x), c.expected)) << c.x;
        }
    }
}

TEST (WorldDsp, TruncationNeverOverflowsAnInt)
{
    struct Case { float x; int expected; };
    const Case cases[] = {
        { 3.9f, 3 },  { -3.9f, -3 }, { 0.0f, 0 }, { kNaN, 0 }, { 1.0e10f, 2000000000 }, { -1.0e10f, -2000000000 },
        { kInf, 2000000000 }, { -kInf, -2000000000 }, { 1.9e9f, 1900000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (halc::truncInt (c.x), c.expected) << c.x;
}

// The rendered sound is made with these exact numbers: the constants the
// agents spelled out before JUCE's were taken.
TEST (WorldDsp, ConstantsStayPut)
{
    EXPECT_TRUE (sameBits (halc::pi, 3.1415927f));
    EXPECT_TRUE (sameBits (halc::twoPi, 6.2831855f));
    EXPECT_EQ (halc::twoPiD, 6.283185307179586);
}

TEST (WorldDsp, SmoothstepEnds)
{
    EXPECT_EQ (halc::smoothstep (0.0f), 0.0f);
    EXPECT_EQ (halc::smoothstep (1.0f), 1.0f);
    EXPECT_EQ (halc::smoothstep (0.5f), 0.5f);
}

TEST (WorldDsp, CoefficientsFromTimesAndFrequencies)
{
    EXPECT_FLOAT_EQ (halc::onePole (0.004, 48000.0), (float) (1.0 - std::exp (-1.0 / 192.0)));
    EXPECT_FLOAT_EQ (halc::onePoleAt (95.0, 48000.0), (float) (1.0 - std::exp (-2.0 * M_PI * 95.0 / 48000.0)));
    EXPECT_FLOAT_EQ (halc::decayFactor (0.5, 44100.0), (float) std::exp (-1.0 / 22050.0));

    // Cutoffs stay below Nyquist and above 1 Hz; one that is not a number is put at the top.
    EXPECT_FLOAT_EQ (halc::capCutoff (30000.0, 48000.0), 21600.0f);
    EXPECT_FLOAT_EQ (halc::capCutoff (0.0, 48000.0), 1.0f);
    EXPECT_FLOAT_EQ (halc::capCutoff (std::nan (""), 48000.0), 21600.0f);
    EXPECT_FLOAT_EQ (halc::capCutoff (440.0, 48000.0), 440.0f);
}
