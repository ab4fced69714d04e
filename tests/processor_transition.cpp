// The sound of a change of world: its kind and length by the pair of worlds,
// what sounds when, its repeatability, and which changes play it.
#include "processor/Air.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// The air alone, fed silence, so that what comes out is the transition
// through the worlds' colours (with a dry room).
struct Chain
{
    halc::Air air;
    halc::AirFrameSlot frames[halc::Air::frameRingSize];
    std::atomic<int> count { 0 };
    int world = 0;

    explicit Chain (int w) : world (w)
    {
        air.prepare (kRate, 512, w, 0.0f, frames, count);
        air.fadeRemaining = 0;
    }

    // `seconds` of output (left and right) after asking for `to`.
    std::vector<float> change (int to, double seconds, int block = 64, std::vector<float>* right = nullptr)
    {
        world = to;
        return render (seconds, block, right);
    }

    std::vector<float> render (double seconds, int block = 64, std::vector<float>* right = nullptr)
    {
        const int total = (int) (seconds * kRate);
        std::vector<float> out ((size_t) total);
        if (right != nullptr)
            right->assign ((size_t) total, 0.0f);
        juce::AudioBuffer<float> b (2, block);
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            b.clear();
            air.process (b, n, world, 0.0f, 0.0f, 0.5f, frames, count);
            std::copy_n (b.getReadPointer (0), n, out.begin() + done);
            if (right != nullptr)
                std::copy_n (b.getReadPointer (1), n, right->begin() + done);
        }
        return out;
    }
};

double rms (const std::vector<float>& x, double from, double to)
{
    const auto a = (size_t) (from * kRate), b = std::min (x.size(), (size_t) (to * kRate));
    double e = 0.0;
    for (size_t i = a; i < b; ++i)
        e += (double) x[i] * x[i];
    return b > a ? std::sqrt (e / (double) (b - a)) : 0.0;
}

// The strongest frequency in 16384 samples from `from` seconds on.
double dominantHz (const std::vector<float>& x, double from)
{
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * size, 0.0f);
    const auto start = (size_t) (from * kRate);
    for (int i = 0; i < size; ++i)
        frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / size));
    fft.performFrequencyOnlyForwardTransform (frame.data());
    const auto peak = std::max_element (frame.begin() + 1, frame.begin() + size / 2) - frame.begin();
    return (double) peak * kRate / size;
}
} // namespace

TEST (TransitionSound, EachChangePlaysItsKindForItsLength)
{
    struct Case
    {
        int from, to, kind;
        double seconds;
    };
    // The first matching rule wins: into deep, out of deep, then by the new world.
    const Case cases[] = {
        { halc::meadow, halc::deepWorld, 0, 3.0 },      { halc::caveWorld, halc::deepWorld, 0, 3.0 },
        { halc::deepWorld, halc::iceWorld, 1, 4.75 },   { halc::deepWorld, halc::caveWorld, 1, 4.75 },
        { halc::meadow, halc::caveWorld, 2, 3.5 },      { halc::iceWorld, halc::meadow, 3, 4.75 },
        { halc::radioWorld, halc::hearthWorld, 4, 3.5 }, { halc::meadow, halc::iceWorld, 5, 5.2 },
        { halc::hearthWorld, halc::radioWorld, 6, 3.5 },
    };
    const int block = 64;
    for (const auto& c : cases)
    {
        Chain chain (c.from);
        EXPECT_EQ (chain.air.transitionTime, -1.0f);
        chain.world = c.to;
        juce::AudioBuffer<float> b (2, block);
        int samples = 0;
        double energy = 0.0;
        do
        {
            b.clear();
            chain.air.process (b, block, chain.world, 0.0f, 0.0f, 0.5f, chain.frames, chain.count);
            samples += block;
            energy += b.getRMSLevel (0, 0, block);
            if (samples == block)
            {
                EXPECT_EQ (chain.air.transitionKind, c.kind) << halc::worldId (c.from) << " to " << halc::worldId (c.to);
            }
        } while (chain.air.transitionTime >= 0.0f && samples < 10 * (int) kRate);

        // The clock counts seconds in single precision: it drifts by up to a few tenths of a percent.
        EXPECT_NEAR (samples, c.seconds * kRate, block + 0.003 * c.seconds * kRate)
            << halc::worldId (c.from) << " to " << halc::worldId (c.to);
        EXPECT_GT (energy, 0.0);
        EXPECT_EQ (chain.air.lastWorld, c.to);
    }
}

TEST (TransitionSound, EachPartSoundsInItsOwnTime)
{
    // Where the transition must sound and where it must have fallen silent
    // (everything but the faint tails of the filters and grains).
    struct Case
    {
        int from, to;
        double loudFrom, loudTo, quietFrom, quietTo;
    };
    const Case cases[] = {
        // into the hearth: before its noise starts at 0.15 s only the crackle sounds; all is over once the noise ends
        { halc::meadow, halc::hearthWorld, 0.0, 0.15, 1.3, 3.4 },
        // into deep: the noise and 26 grains, all begun by 0.9 s and gone soon after the noise's 1.1 s
        { halc::meadow, halc::deepWorld, 0.0, 0.05, 1.6, 2.95 },
        // into the meadow: a swell over 2.5 s that ends 0.15 s later
        { halc::iceWorld, halc::meadow, 2.2, 2.5, 2.7, 4.7 },
    };
    for (const auto& c : cases)
    {
        Chain chain (c.from);
        const auto out = chain.change (c.to, 5.0);
        const double loud = rms (out, c.loudFrom, c.loudTo);
        EXPECT_GT (loud, 1e-3) << halc::worldId (c.to);
        EXPECT_LT (rms (out, c.quietFrom, c.quietTo), 1e-3 * loud) << halc::worldId (c.to);
    }

    // the swell grows: its last half second is far louder than its first
    Chain swell (halc::iceWorld);
    const auto out = swell.change (halc::meadow, 2.6);
    EXPECT_GT (rms (out, 2.0, 2.5), 10.0 * rms (out, 0.0, 0.5));
}

TEST (TransitionSound, TheTonesFallToTheirEnds)
{
    // Once the noise and grains are over only the tone is left: the radio's
    // has fallen from 3000 Hz to 700 Hz, the ice's from 4000 Hz to 600 Hz.
    struct Case
    {
        int to;
        double from, hz;
    };
    const Case cases[] = { { halc::radioWorld, 0.6, 700.0 }, { halc::iceWorld, 2.2, 600.0 } };
    for (const auto& c : cases)
    {
        Chain chain (halc::meadow);
        const auto out = chain.change (c.to, c.from + 0.4);
        EXPECT_GT (rms (out, c.from, c.from + 0.34), 1e-4) << halc::worldId (c.to);
        EXPECT_NEAR (dominantHz (out, c.from), c.hz, 6.0) << halc::worldId (c.to);
    }

    // and the radio's starts high: its first 20 ms lie above 1500 Hz
    Chain chain (halc::meadow);
    const auto out = chain.change (halc::radioWorld, 0.4);
    int crossings = 0;
    for (size_t i = 1; i < (size_t) (0.02 * kRate); ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
    EXPECT_GT (crossings / 2 / 0.02, 1500.0);
}

TEST (TransitionSound, FirstChangeAfterAPreparationSoundsTheSameEveryTime)
{
    auto firstChange = []
    {
        Chain chain (halc::meadow);
        std::vector<float> right;
        auto left = chain.change (halc::deepWorld, 3.0, 64, &right);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    const auto first = firstChange();
    EXPECT_EQ (firstChange(), first);

    // a later change between the same worlds draws further numbers and differs;
    // a new preparation brings the first sound back
    Chain chain (halc::meadow);
    chain.change (halc::deepWorld, 3.0);
    chain.change (halc::meadow, 5.0);
    const auto later = chain.change (halc::deepWorld, 3.0);
    EXPECT_NE (later, std::vector<float> (first.begin(), first.begin() + (long) later.size()));

    chain.air.prepare (kRate, 512, halc::meadow, 0.0f, chain.frames, chain.count);
    chain.air.fadeRemaining = 0;
    std::vector<float> right;
    auto restarted = chain.change (halc::deepWorld, 3.0, 64, &right);
    restarted.insert (restarted.end(), right.begin(), right.end());
    EXPECT_EQ (restarted, first);
}

TEST (TransitionSound, AChangeDuringATransitionRestartsItWithTheNewKind)
{
    Chain chain (halc::meadow);
    chain.change (halc::iceWorld, 0.1); // kind 5: ten grains and a tone
    ASSERT_EQ (chain.air.transitionKind, 5);
    ASSERT_GT (chain.air.toneLevel, 0.0f);

    chain.world = halc::caveWorld; // from ice to the cave: kind 2, six grains, no tone
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    chain.air.process (b, 64, chain.world, 0.0f, 0.0f, 0.5f, chain.frames, chain.count);
    EXPECT_EQ (chain.air.transitionKind, 2);
    EXPECT_NEAR (chain.air.transitionTime, 64.0 / kRate, 1e-6);
    EXPECT_EQ (chain.air.toneLevel, 0.0f);
    for (int i = 6; i < halc::Air::numGrains; ++i)
        EXPECT_FALSE (chain.air.grains[i].active) << i;

    // and it runs its own 3.5 s from the second change
    int samples = 64;
    while (chain.air.transitionTime >= 0.0f && samples < 10 * (int) kRate)
    {
        b.clear();
        chain.air.process (b, 64, chain.world, 0.0f, 0.0f, 0.5f, chain.frames, chain.count);
        samples += 64;
    }
    EXPECT_NEAR (samples, 3.5 * kRate, 64 + 0.003 * 3.5 * kRate);
}

TEST (TransitionSound, TheWorldChooserAndPresetsPlayItAndARestoredHostStateDoesNot)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (true);
    p->setRateAndBufferSizeDetails (kRate, 512);
    p->prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        p->processBlock (b, midi);
    EXPECT_EQ (probe (*p).air.transitionTime, -1.0f);

    // Plays until it ends; returns its length in samples.
    auto transitionLength = [&] (int kind)
    {
        int samples = 0;
        do
        {
            p->processBlock (b, midi);
            samples += 512;
            if (samples == 512)
            {
                EXPECT_EQ (probe (*p).air.transitionKind, kind);
            }
        } while (probe (*p).air.transitionTime >= 0.0f && samples < 10 * (int) kRate);
        return samples;
    };
    auto documentWithWorld = [&p] (const char* id)
    {
        auto doc = probe (*p).state.build (false);
        doc->setAttribute ("world", id);
        return doc;
    };

    // the world chooser changes the requested world
    p->world.requestedWorld.exchange (halc::caveWorld);
    EXPECT_NEAR (transitionLength (2), 3.5 * kRate, 512 + 0.003 * 3.5 * kRate);
    EXPECT_EQ (probe (*p).air.caveWeight, 1.0f);

    // so does a preset
    probe (*p).state.apply (*documentWithWorld ("radio"), true);
    EXPECT_FALSE (probe (*p).airResetRequest.load());
    EXPECT_NEAR (transitionLength (6), 3.5 * kRate, 512 + 0.003 * 3.5 * kRate);

    // a restored host state with another world resets the air instead
    probe (*p).state.apply (*documentWithWorld ("deep"), false);
    for (int i = 0; i < 20; ++i)
    {
        p->processBlock (b, midi);
        EXPECT_EQ (probe (*p).air.transitionTime, -1.0f) << i;
    }
    EXPECT_EQ (probe (*p).air.deepWeight, 1.0f);
    EXPECT_EQ (probe (*p).air.radioWeight, 0.0f);
    EXPECT_EQ (probe (*p).air.lastWorld, halc::deepWorld);
}
