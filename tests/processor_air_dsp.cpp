// The air's room and filter against JUCE's, which they replace: the same
// samples, bit for bit, along streams that change their settings, reset
// them and feed them silence, non-numbers and blocks of any size; and the
// room's wet signal against a second reverb without a dry level, as the
// meter had it before.
#include "world/Svf.h"
#include "processor/Reverb.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b = 0;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The first sample whose bits differ, or -1.
int firstDifference (const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return i;
    return -1;
}

struct Room
{
    float size, damping, wet, dry, width, freeze;
};

// From the air's rooms to the corners: empty and full rooms, no damping and
// full damping, no width, no dry, and frozen.
const Room rooms[] = {
    { 0.52f, 0.55f, 0.14f, 0.9f, 0.95f, 0.0f }, { 0.93f, 0.2f, 0.6f, 0.9f, 0.95f, 0.0f },
    { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f },     { 1.0f, 0.0f, 0.33f, 1.0f, 1.0f, 0.0f },
    { 0.7f, 0.05f, 0.0f, 0.4f, 0.5f, 0.0f },    { 0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 1.0f },
    { 0.2f, 0.6f, 0.09f, 0.9f, 0.95f, 0.0f },
};

template <typename Parameters>
Parameters parametersOf (const Room& r)
{
    Parameters p;
    p.roomSize = r.size;
    p.damping = r.damping;
    p.wetLevel = r.wet;
    p.dryLevel = r.dry;
    p.width = r.width;
    p.freezeMode = r.freeze;
    return p;
}

// Noise whose level changes every tenth of a second among loud, quiet and
// silent, with a long silence in which the tails decay to nothing.
std::vector<float> noise (int length, double rate, int seed)
{
    juce::Random r (seed);
    std::vector<float> v ((size_t) length);
    const float levels[] = { 0.8f, 0.1f, 1e-3f, 0.0f, 0.3f };
    const int stretch = (int) (0.1 * rate);
    for (int i = 0; i < length; ++i)
    {
        const bool longSilence = i >= (int) (1.0 * rate) && i < (int) (2.5 * rate);
        const float level = longSilence ? 0.0f : levels[(size_t) ((i / stretch + seed) % 5)];
        v[(size_t) i] = level * (2.0f * r.nextFloat() - 1.0f);
    }
    return v;
}

const int blockPattern[] = { 1, 17, 64, 300, 512, 1000, 7, 255, 256, 257 };
} // namespace

TEST (AirReverb, GivesJuceReverbsSamplesBitForBit)
{
    // Stereo, mono, and the two taking turns (a single channel leaves the
    // second wet level's ramp where it is); the parameters change every
    // 0.4 s (once twice within one ramp), and the lines are cleared once.
    enum Mode
    {
        stereo,
        mono,
        alternating
    };
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        for (const Mode mode : { stereo, mono, alternating })
        {
            juce::Reverb reference;
            halc::Reverb ours;
            // As the air prepares: parameters first, then the rate; the other
            // order ramps from the default parameters.
            const bool parametersFirst = mode != mono;
            auto setRoom = [&] (const Room& r)
            {
                reference.setParameters (parametersOf<juce::Reverb::Parameters> (r));
                ours.setParameters (parametersOf<halc::Reverb::Parameters> (r));
            };
            if (parametersFirst)
                setRoom (rooms[0]);
            reference.setSampleRate (rate);
            ours.setSampleRate (rate);
            if (! parametersFirst)
                setRoom (rooms[0]);

            const int length = (int) (4.0 * rate);
            const auto left = noise (length, rate, 1), right = noise (length, rate, 2);
            std::vector<float> a (2000), b (2000), c (2000), d (2000);
            const int every = (int) (0.4 * rate);
            int nextChange = every, roomIndex = 0;
            bool cleared = false;
            size_t k = 0;
            for (int done = 0; done < length; ++k)
            {
                const int n = std::min (blockPattern[k % std::size (blockPattern)], length - done);
                if (done >= nextChange)
                {
                    setRoom (rooms[(size_t) (++roomIndex % (int) std::size (rooms))]);
                    nextChange += roomIndex == 3 ? 5 : every;
                }
                if (! cleared && done >= (int) (3.1 * rate))
                {
                    reference.reset();
                    ours.reset();
                    cleared = true;
                }

                const bool twoChannels = mode == stereo || (mode == alternating && k % 3 != 0);
                std::copy_n (left.begin() + done, n, a.begin());
                std::copy_n (left.begin() + done, n, c.begin());
                std::copy_n (right.begin() + done, n, b.begin());
                std::copy_n (right.begin() + done, n, d.begin());
                if (twoChannels)
                {
                    reference.processStereo (a.data(), b.data(), n);
                    ours.processStereo (c.data(), d.data(), n);
                }
                else
                {
                    reference.processMono (a.data(), n);
                    ours.processMono (c.data(), n);
                }
                const int wrongLeft = firstDifference (a.data(), c.data(), n);
                const int wrongRight = twoChannels ? firstDifference (b.data(), d.data(), n) : -1;
                ASSERT_EQ (wrongLeft, -1) << rate << " Hz, mode " << mode << ", at " << done + wrongLeft << ": "
                                          << a[(size_t) wrongLeft] << " against " << c[(size_t) wrongLeft];
                ASSERT_EQ (wrongRight, -1) << rate << " Hz, mode " << mode << ", at " << done + wrongRight;
                done += n;
            }
        }
    }
}

TEST (AirReverb, ANewRateClearsAndResizesTheLinesAsJucesDoes)
{
    juce::Reverb reference;
    halc::Reverb ours;
    EXPECT_FALSE (ours.isPrepared());
    const auto in = noise (20000, 48000.0, 3);
    std::vector<float> a (in), b (in), c (in), d (in);
    for (const double rate : { 48000.0, 44100.0, 44100.0, 1000.0, 192000.0, 48000.0 })
    {
        reference.setSampleRate (rate);
        ours.setSampleRate (rate);
        ASSERT_TRUE (ours.isPrepared());
        a = in, b = in, c = in, d = in;
        reference.processStereo (a.data(), b.data(), (int) in.size());
        ours.processStereo (c.data(), d.data(), (int) in.size());
        EXPECT_EQ (firstDifference (a.data(), c.data(), (int) in.size()), -1) << rate;
        EXPECT_EQ (firstDifference (b.data(), d.data(), (int) in.size()), -1) << rate;
    }
}

TEST (AirReverb, WetOutputIsWhatASecondReverbWithoutDryGives)
{
    // The meter used to run a second reverb on a copy of the input, with the
    // same parameters but a dry level of 0. The room's wet output must equal
    // that one's output bit for bit, a non-number input included (the second
    // reverb's input times 0 made its sample a non-number).
    for (const bool twoChannels : { true, false })
    {
        const double rate = 48000.0;
        juce::Reverb main, wetOnly;
        halc::Reverb ours;
        auto setRoom = [&] (const Room& r)
        {
            auto p = parametersOf<juce::Reverb::Parameters> (r);
            p.dryLevel = 0.9f;
            main.setParameters (p);
            p.dryLevel = 0.0f;
            wetOnly.setParameters (p);
            auto q = parametersOf<halc::Reverb::Parameters> (r);
            q.dryLevel = 0.9f;
            ours.setParameters (q);
        };
        setRoom (rooms[0]);
        for (auto* r : { &main, &wetOnly })
        {
            r->setSampleRate (rate);
            r->reset();
        }
        ours.setSampleRate (rate);

        const int length = (int) (3.0 * rate);
        auto left = noise (length, rate, 4), right = noise (length, rate, 5);
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const int poisonAt[] = { (int) (0.7 * rate), (int) (2.7 * rate) };
        left[(size_t) poisonAt[0]] = nan;
        right[(size_t) poisonAt[1]] = -inf;

        std::vector<float> l1 (1000), r1 (1000), l2 (1000), r2 (1000), l3 (1000), r3 (1000), wl (1000), wr (1000);
        std::vector<float> peaks (1000), expectedPeaks (1000);
        const int every = (int) (0.3 * rate);
        int nextChange = every, roomIndex = 0, nonNumbers = 0;
        size_t k = 0;
        for (int done = 0; done < length; ++k)
        {
            const int n = std::min (blockPattern[k % std::size (blockPattern)], length - done);
            if (done >= nextChange)
            {
                setRoom (rooms[(size_t) (++roomIndex % (int) std::size (rooms))]);
                nextChange += every;
            }
            for (auto* v : { &l1, &l2, &l3 })
                std::copy_n (left.begin() + done, n, v->begin());
            for (auto* v : { &r1, &r2, &r3 })
                std::copy_n (right.begin() + done, n, v->begin());
            // The dry peaks taken on the way in: the larger magnitude of the
            // sides as they came in (the one side's in mono).
            for (int i = 0; i < n; ++i)
                expectedPeaks[(size_t) i] = twoChannels ? std::max (std::abs (l3[(size_t) i]), std::abs (r3[(size_t) i]))
                                                        : std::abs (l3[(size_t) i]);
            if (twoChannels)
            {
                main.processStereo (l1.data(), r1.data(), n);
                wetOnly.processStereo (l2.data(), r2.data(), n);
                ours.processStereo (l3.data(), r3.data(), n, wl.data(), wr.data(), peaks.data());
            }
            else
            {
                main.processMono (l1.data(), n);
                wetOnly.processMono (l2.data(), n);
                ours.processMono (l3.data(), n, wl.data(), peaks.data());
            }
            ASSERT_EQ (firstDifference (expectedPeaks.data(), peaks.data(), n), -1) << twoChannels << " at " << done;
            ASSERT_EQ (firstDifference (l1.data(), l3.data(), n), -1) << twoChannels << " at " << done;
            ASSERT_EQ (firstDifference (l2.data(), wl.data(), n), -1) << twoChannels << " at " << done;
            if (twoChannels)
            {
                ASSERT_EQ (firstDifference (r1.data(), r3.data(), n), -1) << done;
                ASSERT_EQ (firstDifference (r2.data(), wr.data(), n), -1) << done;
            }
            for (int i = 0; i < n; ++i)
                nonNumbers += ! std::isfinite (wl[(size_t) i]);

            // After a non-number the air clears its room, as here.
            bool poisoned = false;
            for (int i = 0; i < n; ++i)
                poisoned = poisoned || ! std::isfinite (l1[(size_t) i]) || ! std::isfinite (r1[(size_t) i]);
            if (poisoned)
            {
                main.reset();
                wetOnly.reset();
                ours.reset();
            }
            done += n;
        }
        EXPECT_GE (nonNumbers, 1) << "the non-number reached the wet output";
    }
}

// The air runs both channels through one set of coefficients.
TEST (StereoSvfTest, GivesJuceStateVariableFiltersSamplesBitForBitOnBothChannels)
{
    using JuceFilter = juce::dsp::StateVariableTPTFilter<float>;
    using JuceType = juce::dsp::StateVariableTPTFilterType;
    struct Case
    {
        halc::StereoSvf::Type type;
        JuceType juceType;
        float resonance;
        double rate;
    };
    const Case cases[] = {
        { halc::StereoSvf::Type::lowpass, JuceType::lowpass, 0.9f, 48000.0 },
        { halc::StereoSvf::Type::lowpass, JuceType::lowpass, 0.7f, 44100.0 },
        { halc::StereoSvf::Type::highpass, JuceType::highpass, 0.7f, 96000.0 },
        { halc::StereoSvf::Type::bandpass, JuceType::bandpass, 1.4f, 48000.0 },
        { halc::StereoSvf::Type::bandpass, JuceType::bandpass, 2.5f, 22050.0 },
    };
    for (const auto& c : cases)
    {
        JuceFilter reference;
        halc::StereoSvf ours;
        reference.prepare ({ c.rate, 512, 2 });
        ours.prepare (c.rate);
        reference.setType (c.juceType);
        ours.setType (c.type);
        reference.setResonance (c.resonance);
        ours.setResonance (c.resonance);

        // The cutoff sweeps up and down every 32 samples, as the transition's
        // does; the state is cleared midway.
        const int length = (int) (2.0 * c.rate);
        const auto left = noise (length, c.rate, 6), right = noise (length, c.rate, 7);
        for (int i = 0; i < length; ++i)
        {
            if (i % 32 == 0)
            {
                const float hz = std::min (40.0f * std::pow (400.0f, 0.5f + 0.5f * std::sin ((float) i * 1e-4f)),
                                           0.45f * (float) c.rate);
                reference.setCutoffFrequency (hz);
                ours.setCutoffFrequency (hz);
            }
            if (i == length / 2)
            {
                reference.reset();
                ours.reset();
            }
            const float a = reference.processSample (0, left[(size_t) i]);
            const float b = ours.processSample (0, left[(size_t) i]);
            const float x = reference.processSample (1, right[(size_t) i]);
            const float y = ours.processSample (1, right[(size_t) i]);
            ASSERT_EQ (bitsOf (a), bitsOf (b)) << c.rate << " Hz, resonance " << c.resonance << ", at " << i;
            ASSERT_EQ (bitsOf (x), bitsOf (y)) << c.rate << " Hz, resonance " << c.resonance << ", at " << i;
        }
    }
}
