// The air: per-world colours and their cross-fades, the room, master gain and
// drive, the fade-in, the peak frames, and finite output whatever happens.
#include "processor/Air.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr float kTrim = 0.6309574f;
constexpr float kReverbDry = 1.8f; // juce::Reverb doubles its dry level (0.9)

// The air on its own, with its own frame ring.
struct Chain
{
    halc::Air air;
    halc::AirFrameSlot frames[halc::Air::frameRingSize];
    std::atomic<int> count { 0 };
    int world = 0;
    float space = 0.0f, master = 0.0f, drive = 0.5f;

    Chain (int w, int block = 512, bool fade = false, float roomSpace = 0.0f) : world (w), space (roomSpace)
    {
        air.prepare (kRate, block, w, space, frames, count);
        if (! fade)
            air.fadeRemaining = 0; // tests of the stages start at full level
    }

    void run (juce::AudioBuffer<float>& b, int n = -1)
    {
        air.process (b, n < 0 ? b.getNumSamples() : n, world, space, master, drive, frames, count);
    }

    // Feeds `input` (one or two channels of equal length) in blocks and returns the output.
    std::vector<std::vector<float>> stream (const std::vector<std::vector<float>>& input, int block)
    {
        const int channels = (int) input.size();
        const int total = (int) input[0].size();
        std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) total));
        juce::AudioBuffer<float> b (channels, block);
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (input[(size_t) ch].begin() + done, n, b.getWritePointer (ch));
            run (b, n);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (b.getReadPointer (ch), n, out[(size_t) ch].begin() + done);
        }
        return out;
    }
};

std::vector<float> noise (int length, float amplitude, int seed)
{
    juce::Random r (seed);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = amplitude * (2.0f * r.nextFloat() - 1.0f);
    return v;
}

// Averaged power spectrum (Hann-windowed segments of 4096 samples).
std::vector<double> powerSpectrum (const std::vector<float>& x)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<float> frame (2 * size);
    for (size_t start = 0; start + size <= x.size(); start += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k <= size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }
    return power;
}

double bandPower (const std::vector<double>& power, double lowHz, double highHz)
{
    const double binHz = kRate / 4096.0;
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
        if (k * binHz >= lowHz && k * binHz <= highHz)
            sum += power[k];
    return sum;
}

double decibels (double ratio) { return 10.0 * std::log10 (ratio); }

std::vector<float> left (Chain& c, const std::vector<float>& in, int block = 512)
{
    return c.stream ({ in, in }, block)[0];
}
} // namespace

TEST (AirWorlds, EachWorldColoursNoiseAgainstTheMeadow)
{
    // Each world's stage at full weight, measured against the meadow (which
    // adds no colour) on the same noise; the room is dry (Air Room 0).
    struct Band
    {
        double low, high, minDb, maxDb;
    };
    struct Case
    {
        int world;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        { halc::deepWorld, { { 200, 800, -3, 3 }, { 10000, 20000, -200, -20 } } },
        { halc::hearthWorld, { { 200, 2000, -3, 3 }, { 15000, 22000, -200, -8 } } },
        { halc::iceWorld, { { 20, 50, -200, -10 }, { 1000, 5000, -3, 3 } } },
        { halc::radioWorld, { { 20, 100, -200, -12 }, { 800, 2000, -4, 0 }, { 12000, 20000, -200, -12 } } },
    };

    const auto in = noise (1 << 16, 0.01f, 7);
    Chain meadow (halc::meadow);
    const auto reference = powerSpectrum (left (meadow, in));

    for (const auto& c : cases)
    {
        Chain chain (c.world);
        const auto spectrum = powerSpectrum (left (chain, in));
        for (const auto& b : c.bands)
        {
            const double db = decibels (bandPower (spectrum, b.low, b.high) / bandPower (reference, b.low, b.high));
            EXPECT_GE (db, b.minDb) << halc::worldId (c.world) << " " << b.low << "-" << b.high << " Hz";
            EXPECT_LE (db, b.maxDb) << halc::worldId (c.world) << " " << b.low << "-" << b.high << " Hz";
        }
    }
}

TEST (AirWorlds, CaveEchoesAtItsDelaysAndCrossesSides)
{
    const int length = 2 * (int) kRate;
    const int delayL = (int) (0.29 * kRate), delayR = (int) (0.41 * kRate);
    std::vector<float> silence ((size_t) length, 0.0f);

    // An impulse on the left only: it returns on the left after 0.29 s and
    // crosses to the right 0.41 s after that.
    auto impulse = silence;
    impulse[0] = 0.01f;

    auto energy = [] (const std::vector<float>& x, int from, int to)
    {
        double e = 0.0;
        for (int i = std::max (from, 0); i < std::min (to, (int) x.size()); ++i)
            e += (double) x[(size_t) i] * x[(size_t) i];
        return e;
    };

    Chain cave (halc::caveWorld);
    const auto out = cave.stream ({ impulse, silence }, 512);

    EXPECT_GT (energy (out[0], delayL, delayL + 200), 1e-9);
    EXPECT_EQ (energy (out[0], 1, delayL), 0.0); // nothing between the impulse and its echo
    EXPECT_EQ (energy (out[1], 0, delayL + delayR), 0.0);
    EXPECT_GT (energy (out[1], delayL + delayR, delayL + delayR + 200), 1e-11);

    // The meadow has no echo.
    Chain meadow (halc::meadow);
    EXPECT_EQ (energy (meadow.stream ({ impulse, silence }, 512)[0], 1, length), 0.0);
}

TEST (AirWorlds, ChangesCrossFadeOverTheirStatedTimes)
{
    struct Case
    {
        int from, to;
        float halc::Air::*weight;
        float target;
        double seconds;
    };
    const Case cases[] = {
        { halc::meadow, halc::deepWorld, &halc::Air::deepWeight, 1.0f, 0.05 },
        { halc::deepWorld, halc::iceWorld, &halc::Air::deepWeight, 0.0f, 2.5 },
        { halc::deepWorld, halc::iceWorld, &halc::Air::iceWeight, 1.0f, 0.3 },
        { halc::caveWorld, halc::meadow, &halc::Air::caveWeight, 0.0f, 2.5 },
        { halc::meadow, halc::radioWorld, &halc::Air::radioWeight, 1.0f, 0.3 },
        { halc::hearthWorld, halc::caveWorld, &halc::Air::hearthWeight, 0.0f, 2.5 },
        { halc::meadow, halc::caveWorld, &halc::Air::caveWeight, 1.0f, 0.3 },
    };
    const int block = 64;
    for (const auto& c : cases)
    {
        Chain chain (c.from);
        EXPECT_EQ (chain.air.*c.weight, 1.0f - c.target);
        chain.world = c.to;
        juce::AudioBuffer<float> b (2, block);
        int samples = 0;
        while (chain.air.*c.weight != c.target && samples < (int) (4 * kRate))
        {
            b.clear();
            chain.run (b);
            samples += block;
            const float w = chain.air.*c.weight;
            ASSERT_TRUE ((w > 0.0f && w < 1.0f) || w == c.target) << w;
        }
        EXPECT_NEAR (samples, c.seconds * kRate, block) << halc::worldId (c.from) << " to " << halc::worldId (c.to);
    }
}

TEST (AirWorlds, CaveEchoRingsFourSecondsAfterItsFadeThenItsLinesAreCleared)
{
    Chain chain (halc::caveWorld);
    const int block = 512;
    juce::AudioBuffer<float> b (2, block);
    auto in = noise (block, 0.01f, 3);
    for (int i = 0; i < 20; ++i)
    {
        std::copy (in.begin(), in.end(), b.getWritePointer (0));
        std::copy (in.begin(), in.end(), b.getWritePointer (1));
        chain.run (b);
    }

    chain.world = halc::meadow;
    auto lineEnergy = [&chain]
    {
        double e = 0.0;
        for (float x : chain.air.caveLineL)
            e += (double) x * x;
        for (float x : chain.air.caveLineR)
            e += (double) x * x;
        return e;
    };
    int samples = 0;
    int weightGoneAt = -1;
    bool echoInTail = false;
    while (samples < (int) (8 * kRate))
    {
        b.clear();
        chain.run (b);
        samples += block;
        if (weightGoneAt < 0 && chain.air.caveWeight == 0.0f)
            weightGoneAt = samples;
        if (weightGoneAt >= 0 && chain.air.caveTail > 0 && b.getMagnitude (0, 0, block) > 0.0f)
            echoInTail = true;
        if (weightGoneAt >= 0 && chain.air.caveTail == 0)
            break;
    }
    EXPECT_NEAR (weightGoneAt, 2.5 * kRate, block);
    EXPECT_TRUE (echoInTail);
    EXPECT_NEAR (samples - weightGoneAt, 4.0 * kRate, block);
    EXPECT_EQ (lineEnergy(), 0.0);

    // and with the lines cleared and the weight at 0, silence in is silence out
    b.clear();
    chain.run (b);
    EXPECT_EQ (b.getMagnitude (0, block), 0.0f);
}

TEST (AirWorlds, DeepCutoffFollowsTheTransitionCurves)
{
    // Into deep: from 14000 Hz down to 650 Hz at 0.35 s, back at 2400 Hz by
    // 1.95 s. Out of deep (to ice): from 2400 Hz opening to 14000 Hz as the
    // deep weight reaches 0 at 2.5 s.
    struct Point
    {
        double t, hz, tolerance;
    };
    struct Case
    {
        int from, to;
        std::vector<Point> points;
    };
    const Case cases[] = {
        { halc::meadow, halc::deepWorld, { { 0.0, 14000, 1 }, { 0.35, 650, 10 }, { 1.95, 2400, 1 }, { 2.9, 2400, 1 } } },
        { halc::deepWorld, halc::iceWorld, { { 0.0, 2400, 1 }, { 2.5, 14000, 150 } } },
    };
    const int block = 32;
    for (const auto& c : cases)
    {
        Chain chain (c.from);
        chain.world = c.to;
        juce::AudioBuffer<float> b (2, block);
        std::vector<std::pair<double, float>> curve; // time since the change at the block's start, cutoff used
        for (int i = 0; i < (int) (3 * kRate) / block; ++i)
        {
            b.clear();
            chain.run (b);
            if (chain.air.deepWeight > 0.0f)
                curve.emplace_back ((double) i * block / kRate, chain.air.deepCutoff);
        }
        for (const auto& p : c.points)
        {
            const auto near = std::min_element (curve.begin(), curve.end(), [&p] (auto& a, auto& b2)
                                                { return std::abs (a.first - p.t) < std::abs (b2.first - p.t); });
            ASSERT_NE (near, curve.end());
            EXPECT_NEAR (near->first, p.t, 0.005); // the last block before the weight is out
            EXPECT_NEAR (near->second, p.hz, p.tolerance) << halc::worldId (c.to) << " at " << p.t << " s";
        }
    }

    // the cutoff never passes 0.45 times the rate
    halc::Air low;
    halc::AirFrameSlot frames[halc::Air::frameRingSize];
    std::atomic<int> count { 0 };
    low.prepare (22050.0, 64, halc::meadow, 0.0f, frames, count);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    low.process (b, 64, halc::deepWorld, 0.0f, 0.0f, 0.5f, frames, count);
    EXPECT_FLOAT_EQ (low.deepCutoff, 0.45f * 22050.0f);
}

TEST (AirLevels, MasterGainAndDriveTakeASineToItsLevel)
{
    // A 1 kHz sine through the meadow with a dry room: the room's dry path
    // (x 1.8), the master gain in dB, the drive's tanh with its make-up, and
    // the -4 dB trim.
    struct Case
    {
        float master, drive, amplitude;
    };
    const Case cases[] = { { 0.0f, 0.5f, 0.1f },  { -6.0f, 0.5f, 0.1f }, { 6.0f, 0.5f, 0.1f },  { -24.0f, 0.5f, 0.5f },
                           { 0.0f, 0.0f, 0.1f },  { 0.0f, 1.0f, 0.1f },  { 0.0f, 1.0f, 0.5f },  { 0.0f, 0.25f, 0.3f },
                           { -100.0f, 0.5f, 0.5f }, { -120.0f, 0.5f, 0.5f } };
    const int length = 4800;
    for (const auto& c : cases)
    {
        Chain chain (halc::meadow);
        chain.master = c.master;
        chain.drive = c.drive;
        std::vector<float> sine ((size_t) length);
        for (int i = 0; i < length; ++i)
            sine[(size_t) i] = c.amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * i / kRate);
        const auto out = chain.stream ({ sine, sine }, 480);
        float peak = 0.0f;
        for (float x : out[0])
            peak = std::max (peak, std::abs (x));

        const double gain = c.master > -100.0f ? std::pow (10.0, c.master / 20.0) : 0.0;
        const double k = 1.08 * std::pow (6.0, 2.0 * (c.drive - 0.5));
        const double post = 0.93 * std::tanh (0.378) / std::tanh (0.35 * k);
        const double expected = std::tanh (k * kReverbDry * gain * c.amplitude) * post * kTrim;
        EXPECT_NEAR (peak, expected, 1e-4 * std::max (expected, 1e-3)) << c.master << " dB, drive " << c.drive;
    }
}

TEST (AirLevels, DriveCurveStaysFarBelowHearingFromTheExactTanh)
{
    // The drive's rational tanh against the exact one over every level the
    // curve can see (past +-8 both are 1 to a float): the gap stays under
    // 1e-6 (-120 dB of full scale). Whatever is not a number stays so.
    double worst = 0.0;
    for (double x = -30.0; x <= 30.0; x += 1.0 / 4096.0)
    {
        const auto f = (float) x;
        worst = std::max (worst, std::abs ((double) halc::rationalTanh (f) - std::tanh ((double) f)));
    }
    EXPECT_LT (worst, 1e-6);
    EXPECT_EQ (halc::rationalTanh (0.0f), 0.0f);
    // The ends are held: within the same gap of +-1 and never past them (a
    // compiler that fuses the polynomial's steps lands a step or two short).
    for (const float end : { 1.0f, -1.0f })
    {
        const float y = halc::rationalTanh (end * std::numeric_limits<float>::infinity());
        EXPECT_NEAR (y, end, 1e-6f);
        EXPECT_LE (std::abs (y), 1.0f);
    }
    EXPECT_TRUE (std::isnan (halc::rationalTanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (AirLevels, MiddleDriveIsTheGentleCurveAndMonoIsTheHalvedMeanOfBothSides)
{
    // drive 0.5: 0.93 tanh(1.08 x) before the trim
    {
        Chain chain (halc::meadow);
        juce::AudioBuffer<float> b (2, 4);
        const float xs[4] = { 0.05f, -0.2f, 0.4f, 0.55f };
        for (int i = 0; i < 4; ++i)
            b.setSample (0, i, xs[i] / kReverbDry), b.setSample (1, i, 0.0f);
        chain.run (b);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (b.getSample (0, i), 0.93f * std::tanh (1.08f * xs[i]) * kTrim, 2e-6f) << xs[i];
    }

    // One output channel: every stage runs on it, the echo adds the mean of
    // its two sides, and the result is halved. Small levels keep the drive
    // linear, so the mono output is half the mean of the stereo output.
    for (int world = 0; world < halc::numWorlds; ++world)
    {
        const auto in = noise (48000, 0.001f, 11);
        Chain stereo (world), mono (world);
        const auto s = stereo.stream ({ in, in }, 512);
        const auto m = mono.stream ({ in }, 512)[0];
        double worst = 0.0, level = 0.0;
        for (size_t i = 0; i < m.size(); ++i)
        {
            worst = std::max (worst, (double) std::abs (m[i] - 0.25f * (s[0][i] + s[1][i])));
            level = std::max (level, (double) std::abs (m[i]));
        }
        EXPECT_GT (level, 1e-4) << halc::worldId (world);
        EXPECT_LT (worst, 1e-4 * level) << halc::worldId (world);
    }
}

TEST (AirFade, OutputFadesInOverTwoSecondsAfterPreparationResetAndHeal)
{
    const int length = 2 * (int) kRate;
    const int block = 500;
    const float dc = 0.01f;
    const float full = std::tanh (1.08f * kReverbDry * dc) * 0.93f * kTrim;

    auto expectFade = [&] (Chain& chain, const char* what)
    {
        juce::AudioBuffer<float> b (2, block);
        for (int done = 0; done < length + block; done += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), dc, block);
            chain.run (b);
            for (int i = 0; i < block; i += 97)
            {
                const int at = done + i;
                const float x = at < length ? (float) at / (float) length : 1.0f;
                ASSERT_NEAR (b.getSample (0, i), full * x * x, 1e-5f * full) << what << " at " << at;
            }
        }
    };

    Chain chain (halc::meadow, 512, true);
    EXPECT_EQ (chain.air.fadeLength, length);
    expectFade (chain, "prepared");
    chain.air.resetForWorld (halc::meadow, chain.space);
    expectFade (chain, "reset");
    chain.air.heal();
    expectFade (chain, "healed");
    chain.air.prepare (kRate, 512, halc::meadow, 0.0f, chain.frames, chain.count);
    expectFade (chain, "prepared again");
}

TEST (AirFrames, FramesHoldThePeaksOfTheirFiveHundredTwelveSamples)
{
    // Spikes at known places, fed in blocks that do not line up with the frames.
    Chain chain (halc::meadow);
    const float spikes[4] = { 0.1f, 0.2f, 0.05f, 0.3f };
    const int places[4] = { 0, 511, 700, 2047 }; // first and last sample of a frame among them
    std::vector<float> in (2048, 0.0f);
    for (int k = 0; k < 4; ++k)
        in[(size_t) places[k]] = spikes[k];
    auto right = in;
    std::reverse (right.begin(), right.end()); // the right side peaks in the mirrored frames
    chain.stream ({ in, right }, 300);

    ASSERT_EQ (chain.count.load(), 4);
    halc::AirFrame got[4];
    for (int f = 0; f < 4; ++f)
        got[f] = chain.frames[f].load();

    // frame f holds the largest of the left spike(s) in it and the right spikes mirrored into it
    float peakIn[4] = {};
    for (int i = 0; i < 2048; ++i)
        peakIn[i / 512] = std::max ({ peakIn[i / 512], in[(size_t) i], right[(size_t) i] });
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_NEAR (got[f].dry, peakIn[f] * kTrim, 1e-6f) << f;
        EXPECT_NEAR (got[f].preDrive, peakIn[f] * kReverbDry * kTrim, 1e-6f) << f;
        EXPECT_NEAR (got[f].out, std::tanh (1.08f * kReverbDry * peakIn[f]) * 0.93f * kTrim, 1e-6f) << f;
        EXPECT_EQ (got[f].wet, 0.0f) << f; // a dry room
    }

    // with Air Room up, the room's wet signal shows and the dry mix does not change
    Chain roomy (halc::caveWorld, 512, false, 1.0f);
    roomy.stream ({ in, right }, 300);
    ASSERT_EQ (roomy.count.load(), 4);
    EXPECT_GT (roomy.frames[3].load().wet, 0.0f);
}

TEST (AirFrames, RingWrapsAndTheViewGetsTheNewestOldestFirst)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->setRateAndBufferSizeDetails (kRate, 512);
    p->prepareToPlay (kRate, 512);
    EXPECT_EQ (p->airFrameCount.load(), 0);

    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    p->processBlock (b, midi);
    p->processBlock (b, midi);
    EXPECT_EQ (p->airFrameCount.load(), 2); // 1024 samples, two frames

    // A block longer than the prepared size plays but leaves the frames alone.
    juce::AudioBuffer<float> big (2, 2048);
    p->processBlock (big, midi);
    EXPECT_EQ (p->airFrameCount.load(), 2);

    for (int i = 0; i < 600; ++i)
        p->processBlock (b, midi);
    const int count = p->airFrameCount.load();
    EXPECT_EQ (count, 602);

    // Mark every slot with its frame number, then ask as the view does.
    for (int f = count - 512; f < count; ++f)
        p->airFrames[f % 512].store ({ (float) f, 0.0f, 0.0f, 0.0f });
    std::vector<halc::AirFrame> got (1000);
    ASSERT_EQ (p->copyAirFrames (got.data(), 160), 160);
    for (int k = 0; k < 160; ++k)
        EXPECT_EQ (got[(size_t) k].dry, (float) (count - 160 + k));
    ASSERT_EQ (p->copyAirFrames (got.data(), 1000), 512);
    EXPECT_EQ (got[0].dry, (float) (count - 512));
    EXPECT_EQ (got[511].dry, (float) (count - 1));
    EXPECT_EQ (p->copyAirFrames (got.data(), 0), 0);

    // a new preparation starts the count and the ring again
    p->prepareToPlay (kRate, 512);
    EXPECT_EQ (p->airFrameCount.load(), 0);
    EXPECT_EQ (p->copyAirFrames (got.data(), 10), 0);
    EXPECT_EQ (p->airFrames[(count - 1) % 512].load().dry, 0.0f);
}

TEST (AirProcessor, PreparationFadesTheWorldInFromSilence)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (true);
    p->setRateAndBufferSizeDetails (kRate, 512);
    p->prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    float late = 0.0f;
    for (int i = 0; i < 250; ++i) // past the fade
    {
        p->processBlock (b, midi);
        late = std::max (late, b.getMagnitude (0, 512));
    }
    EXPECT_GT (late, 1e-3f);

    p->prepareToPlay (kRate, 512);
    p->processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
    EXPECT_EQ (b.getSample (1, 0), 0.0f);
    EXPECT_LT (b.getMagnitude (0, 512), late * 1e-3f); // (512 / 96000)^2 of full level at most
}

TEST (AirProcessor, OutputStaysFiniteWithANonNumberParameterOrEffectState)
{
    const int n = 512;
    juce::MidiBuffer midi;
    auto finiteAndAudible = [&] (HalcyraProcessor& p, int blocks)
    {
        juce::AudioBuffer<float> b (2, n);
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            p.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < n; ++s)
                    if (! std::isfinite (b.getSample (ch, s)))
                        return false;
            peak = std::max (peak, b.getMagnitude (0, n));
        }
        return peak > 1e-4f;
    };
    auto prepared = [] (int world)
    {
        auto p = std::make_unique<HalcyraProcessor>();
        p->running.store (true);
        p->world.requestedWorld.store (world);
        p->setRateAndBufferSizeDetails (kRate, 512);
        p->prepareToPlay (kRate, 512);
        return p;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // a parameter that is not a number: the sound goes on
    for (auto id : { halc::ParamId::master, halc::ParamId::drive, halc::ParamId::space })
    {
        auto p = prepared (halc::meadow);
        probe (*p).raw (id)->store (nan);
        EXPECT_TRUE (finiteAndAudible (*p, 250));
    }

    // a non-number inside an effect: that block is silent, then the air starts clean
    struct Case
    {
        int world;
        void (*poison) (halc::Air&);
    };
    const Case cases[] = {
        { halc::caveWorld, [] (halc::Air& a) { std::fill (a.caveLineL.begin(), a.caveLineL.end(), std::numeric_limits<float>::quiet_NaN()); } },
        { halc::deepWorld, [] (halc::Air& a) { a.deepFilter.reset (std::numeric_limits<float>::quiet_NaN()); } },
        { halc::radioWorld, [] (halc::Air& a) { a.radioPhase = std::numeric_limits<float>::quiet_NaN(); } },
        { halc::iceWorld, [] (halc::Air& a) { a.iceFilter.reset (std::numeric_limits<float>::infinity()); } },
    };
    for (const auto& c : cases)
    {
        auto p = prepared (c.world);
        ASSERT_TRUE (finiteAndAudible (*p, 10));
        c.poison (probe (*p).air);
        juce::AudioBuffer<float> b (2, n);
        p->processBlock (b, midi);
        EXPECT_EQ (b.getMagnitude (0, n), 0.0f) << halc::worldId (c.world);
        EXPECT_TRUE (finiteAndAudible (*p, 250)) << halc::worldId (c.world);
    }
}

TEST (AirProcessor, EffectsResetJumpsToTheNewWorldWithoutATransition)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (true);
    p->setRateAndBufferSizeDetails (kRate, 512);
    p->prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)
        p->processBlock (b, midi);

    // as a restored host state with another world asks for it
    probe (*p).airResetRequest.exchange (true);
    p->world.requestedWorld.exchange (halc::caveWorld);
    p->processBlock (b, midi);

    EXPECT_EQ (probe (*p).air.transitionTime, -1.0f);
    EXPECT_EQ (probe (*p).air.lastWorld, halc::caveWorld);
    EXPECT_EQ (probe (*p).air.caveWeight, 1.0f);
    EXPECT_EQ (probe (*p).air.deepWeight + probe (*p).air.hearthWeight + probe (*p).air.iceWeight + probe (*p).air.radioWeight, 0.0f);
    EXPECT_EQ (b.getSample (0, 0), 0.0f); // fading in again
    EXPECT_EQ (probe (*p).air.fadeRemaining, probe (*p).air.fadeLength - 512);
}

namespace
{
void hashFloats (uint64_t& h, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &x[i], sizeof bits);
        h = (h ^ bits) * 0x100000001B3ull;
    }
}
} // namespace

// The air's whole output and every peak frame, bit for bit, along a path that
// passes each part of it: the fade-in, the room's levels moving, changes of
// world with their transitions and cross-fades, master and drive, a heal, an
// effects reset, a non-number and an infinity in the input, silence, and
// blocks of many sizes, in stereo, mono and with a third channel, at three
// rates. A changed hash is a changed sound or meter: recompute only for an
// intended change of behaviour.
TEST (AirGolden, OutputAndPeakFramesAlongEveryPath)
{
    struct Case
    {
        double rate;
        int channels, world;
        uint64_t output, frames;
    };
    const Case cases[] = {
        { 48000.0, 2, 0, 0xfc0fd474765ee593ull, 0xfcc46bdb34cce17aull },
        { 48000.0, 2, 1, 0x344bfcd407f52dfdull, 0xe5cecbd1788f4a2aull },
        { 48000.0, 2, 2, 0xded081b857c747e3ull, 0x0ef659e518ff6021ull },
        { 48000.0, 2, 3, 0x78e1ec034debb8c0ull, 0xd56ada4fb382dac0ull },
        { 48000.0, 2, 4, 0x0b8783d39219efe1ull, 0x5b004be285c3c1d4ull },
        { 48000.0, 2, 5, 0x67ea9a5da1860c63ull, 0x8b3c9cd9dbf01b62ull },
        { 44100.0, 1, 2, 0xd6998dd651fc5921ull, 0xd783652b5242e130ull },
        { 44100.0, 1, 5, 0xf5c441398edea878ull, 0xc09d0b324af81afdull },
        { 96000.0, 3, 1, 0x6aa7294c32d0c6ebull, 0x3e86a7ec704f533dull },
        { 22050.0, 2, 4, 0xc9e16d6017f544a1ull, 0xc42f7ce5c35c9313ull },
    };
    const int pattern[] = { 512, 64, 1, 333, 17, 256, 480, 100 };
    for (const auto& c : cases)
    {
        auto air = std::make_unique<halc::Air>();
        auto frames = std::make_unique<halc::AirFrameSlot[]> (halc::Air::frameRingSize);
        std::atomic<int> count { 0 };
        int world = c.world;
        float space = 0.4f, master = 0.0f, drive = 0.5f;
        air->prepare (c.rate, 512, world, space, frames.get(), count);

        juce::Random random (0x41A7);
        juce::AudioBuffer<float> buffer (c.channels, 512);
        uint64_t output = 0xCBF29CE484222325ull, frameHash = 0xCBF29CE484222325ull;
        int seen = 0;
        const auto at = [&c] (double seconds) { return (int64_t) (seconds * c.rate); };
        int64_t done = 0;
        for (size_t k = 0; done < at (6.0); ++k)
        {
            const int n = pattern[k % std::size (pattern)];
            const int64_t end = done + n;
            auto crosses = [&] (double seconds) { return done <= at (seconds) && at (seconds) < end; };
            if (crosses (1.0))
                space = 0.9f;
            if (crosses (1.5))
                world = (c.world + 1) % halc::numWorlds;
            if (crosses (2.0))
                master = -6.0f, drive = 0.8f;
            if (crosses (2.5))
                world = (c.world + 3) % halc::numWorlds;
            if (crosses (3.0))
                air->heal();
            if (crosses (3.5))
            {
                world = (c.world + 5) % halc::numWorlds;
                air->resetForWorld (world, space);
            }
            if (crosses (4.0))
                space = 0.0f, drive = 0.2f;
            if (crosses (4.3))
                space = 0.6f;

            const bool silent = done >= at (5.2) && done < at (5.6);
            for (int ch = 0; ch < c.channels; ++ch)
            {
                float* d = buffer.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    const float envelope = 0.05f + 0.3f * (float) std::abs (std::sin ((double) (done + i) / c.rate * 1.3));
                    d[i] = silent ? 0.0f : envelope * (2.0f * random.nextFloat() - 1.0f);
                }
            }
            if (crosses (4.5))
                buffer.setSample (0, (int) (at (4.5) - done), std::numeric_limits<float>::quiet_NaN());
            if (crosses (5.0))
                buffer.setSample (c.channels - 1, (int) (at (5.0) - done), std::numeric_limits<float>::infinity());

            air->process (buffer, n, world, space, master, drive, frames.get(), count);
            for (int ch = 0; ch < c.channels; ++ch)
                hashFloats (output, buffer.getReadPointer (ch), n);
            for (const int now = count.load(); seen < now; ++seen)
            {
                const auto f = frames[seen % halc::Air::frameRingSize].load();
                const float values[4] = { f.dry, f.wet, f.preDrive, f.out };
                hashFloats (frameHash, values, 4);
            }
            done = end;
        }
        EXPECT_EQ (seen, (int) (done / halc::Air::frameSamples));
        EXPECT_EQ (output, c.output) << c.rate << " Hz, " << c.channels << " channels, from " << halc::worldId (c.world)
                                     << " 0x" << std::hex << output;
        EXPECT_EQ (frameHash, c.frames) << c.rate << " Hz, " << c.channels << " channels, from "
                                        << halc::worldId (c.world) << " 0x" << std::hex << frameHash;
    }
}
