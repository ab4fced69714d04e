#include "world/Dsp.h"
#include "world/Random.h"
#include "world/Svf.h"
#include "world/VoiceLanes.h"

#include <juce_dsp/juce_dsp.h>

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

// The agents' own filter must render JUCE's state-variable filter's samples
// bit for bit: every golden hash of the world rests on it. Each case runs
// both through the same input while the centre and the resonance move, the
// state is cleared by a new preparation midway, and a lone impulse rings
// down into the denormals (where neither may snap to zero).
TEST (WorldDsp, OwnFilterRendersJuceFilterSamplesBitForBit)
{
    using JuceSvf = juce::dsp::StateVariableTPTFilter<float>;
    using JuceType = juce::dsp::StateVariableTPTFilterType;
    struct Case
    {
        halc::Svf::Type type;
        JuceType juceType;
        double rate;
        float resonance;
        float fromHz, toHz; // the centre sweeps from one to the other
        bool prepared;      // false: the constructed rate (44.1 kHz) and resonance stay
    };
    const Case cases[] = {
        { halc::Svf::Type::lowpass, JuceType::lowpass, 48000.0, 0.62f, 110.0f, 700.0f, true },
        { halc::Svf::Type::highpass, JuceType::highpass, 48000.0, 0.6f, 55.0f, 150.0f, true },
        { halc::Svf::Type::bandpass, JuceType::bandpass, 48000.0, 0.985f, 65.4f, 21600.0f, true },
        { halc::Svf::Type::bandpass, JuceType::bandpass, 44100.0, 8.0f, 800.0f, 2500.0f, true },
        { halc::Svf::Type::bandpass, JuceType::bandpass, 96000.0, 0.05f, 1.0f, 43200.0f, true },
        { halc::Svf::Type::lowpass, JuceType::lowpass, 22050.0, 3.94f, 9000.0f, 20.0f, true },
        { halc::Svf::Type::bandpass, JuceType::bandpass, 44100.0, 0.0f, 1000.0f, 1000.0f, false },
    };
    for (const auto& c : cases)
    {
        halc::Svf own;
        JuceSvf theirs;
        own.setType (c.type);
        theirs.setType (c.juceType);
        if (c.prepared)
        {
            own.prepare (c.rate);
            theirs.prepare ({ c.rate, 64, 1 });
            own.setResonance (c.resonance);
            theirs.setResonance (c.resonance);
        }
        EXPECT_EQ (own.getCutoffFrequency(), theirs.getCutoffFrequency());
        EXPECT_EQ (own.getResonance(), theirs.getResonance());

        halc::Rng rng;
        int mismatches = 0;
        auto compare = [&] (float x, int at) {
            const float a = own.processSample (x);
            const float b = theirs.processSample (0, x);
            if (! sameBits (a, b) && mismatches++ == 0)
                ADD_FAILURE() << "first difference at sample " << at << ": " << a << " against " << b
                              << " (rate " << c.rate << ", from " << c.fromHz << " Hz)";
        };
        for (int i = 0; i < 6000; ++i)
        {
            if (i % 32 == 0 && c.prepared)
            {
                const float hz = c.fromHz * std::pow (c.toHz / c.fromHz, (float) i / 6000.0f);
                own.setCutoffFrequency (hz);
                theirs.setCutoffFrequency (hz);
            }
            if (i == 3000 && c.prepared)
            {
                own.prepare (c.rate);
                theirs.prepare ({ c.rate, 64, 1 });
                own.setResonance (0.5f * c.resonance + 0.1f);
                theirs.setResonance (0.5f * c.resonance + 0.1f);
            }
            compare (i % 500 == 7 ? 1.0f : rng.white(), i);
        }
        // One impulse, then silence for long enough to reach the denormals.
        compare (1.0f, -1);
        for (int i = 0; i < 200000 && mismatches == 0; ++i)
            compare (0.0f, i);
        EXPECT_EQ (mismatches, 0);
    }
}

// The voices' cheap sine against the exact one. Every phase a voice can hold
// (wrapped into [0, 2 pi)) stays within 1e-6; then whole decaying tones, from
// a low drop to a pitch near Nyquist, from several start phases, with the
// phase kept as the voices keep it and a bend that sweeps the increment, for
// as long as the longest voice rings (a pew's half-second decay down to
// 1e-4, some 4.6 s): the difference stays 90 dB below each tone's peak.
TEST (WorldDsp, FastSineStaysFarBelowHearingFromTheExactSine)
{
    double worst = 0.0;
    for (double x = 0.0; x < 2.0 * M_PI; x += 1.0e-5)
    {
        const auto f = (float) x;
        worst = std::max (worst, std::abs ((double) halc::fastSine (f) - std::sin ((double) f)));
    }
    EXPECT_LT (worst, 1.0e-6);
    EXPECT_EQ (halc::fastSine (0.0f), 0.0f);

    struct Case { double hz, startPhase, bend; };
    const Case cases[] = {
        { 30.0, 0.0, 0.0 },    { 95.0, 1.0, 0.0 },    { 440.0, 3.1415927, 0.0 }, { 1300.0, 6.28, 0.0 },
        { 3000.0, 0.5, 1.0 },  { 8280.0, 2.0, 0.0 },  { 12000.0, 4.0, 0.5 },     { 21000.0, 0.0, 0.0 },
    };
    const double rate = 48000.0;
    const float decay = halc::decayFactor (0.5, rate), bendDecay = halc::decayFactor (0.09, rate);
    for (const auto& c : cases)
    {
        auto phase = (float) c.startPhase, bend = (float) c.bend, env = 1.0f;
        const auto increment = (float) (halc::twoPiD * c.hz / rate);
        double peak = 0.0, gap = 0.0;
        for (; env >= 1.0e-4f; env *= decay)
        {
            bend *= bendDecay;
            phase += increment * (1.0f + 2.0f * bend);
            if (phase >= halc::twoPi)
                phase -= halc::twoPi;
            const double exact = std::sin (phase) * env;
            peak = std::max (peak, std::abs (exact));
            gap = std::max (gap, std::abs (halc::fastSine (phase) * env - exact));
        }
        EXPECT_LT (20.0 * std::log10 (gap / peak), -90.0) << c.hz << " Hz from " << c.startPhase;
    }
}

// The voices that render four at a time read their sines from the lane form:
// it must give fastSine's very bits on every lane, or the lanes would not
// render what one voice at a time rendered. Phases across several turns both
// ways, the quarter-turn folds and the signed zeros.
TEST (WorldDsp, FastSineLanesGiveFastSinesBitsOnEveryLane)
{
    int mismatches = 0;
    for (double x = -40.0; x < 40.0; x += 4.0e-4)
    {
        const float in[4] = { (float) x, (float) (x + 1.0e-4), (float) (-x * 0.37), (float) (x * 0.5 + 0.25) };
        float out[4];
        halc::storeLanes (out, halc::fastSineLanes (halc::loadLanes (in)));
        for (int k = 0; k < 4; ++k)
            mismatches += ! sameBits (out[k], halc::fastSine (in[k]));
    }
    const float folds[4] = { 0.0f, -0.0f, (float) (M_PI / 2.0), (float) -M_PI };
    float out[4];
    halc::storeLanes (out, halc::fastSineLanes (halc::loadLanes (folds)));
    for (int k = 0; k < 4; ++k)
        mismatches += ! sameBits (out[k], halc::fastSine (folds[k]));
    EXPECT_EQ (mismatches, 0);
}
