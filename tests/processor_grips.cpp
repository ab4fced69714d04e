// Grips and the live wind: scrubbing, looping, coasting and springing back
// from the stem rings, and the live wind with its replayed thunder.
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Drives a whole processor block by block and checks what the grips on the stems do to the sound
// and to their published state. The tests act as the user would: they write a grab point, a held
// flag or a fling speed into the world's atomics, play some blocks, then read back states, meters
// and loudness. Grab points are heard-sample positions, so they are taken from the current one
// just before gripping.
constexpr double kRate = 48000.0;
constexpr int kRing = 1 << 20;
constexpr float kLevel = 0.8f;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Transport and seed are stored before prepareToPlay, so that preparation already finds them.
std::unique_ptr<HalcyraProcessor> prepared (int block, bool run = true)
{
    auto p = std::make_unique<HalcyraProcessor>();
    p->running.store (run);
    p->world.seedRequest.store (0x6A1F);
    p->setRateAndBufferSizeDetails (kRate, block);
    p->prepareToPlay (kRate, block);
    return p;
}

// Loudness over both channels together, and whether every sample was finite.
struct Played
{
    double rms = 0.0;
    bool finite = true;
};

// Plays whole blocks only, rounding down: 0.2 s at 512 samples is 18.75, so 18 blocks. perBlock
// runs ahead of each block, so what it stores applies to that same block.
Played playSeconds (HalcyraProcessor& p, double seconds, int n = 512, const std::function<void()>& perBlock = {})
{
    juce::AudioBuffer<float> audio (2, n);
    juce::MidiBuffer midi;
    Played r;
    double sum = 0.0;
    int64_t count = 0;
    for (int b = 0; b < (int) (seconds * kRate / n); ++b)
    {
        if (perBlock)
            perBlock();
        // Plays the world without dispatching its MIDI; the hand test needs the full path and
        // calls processBlock itself.
        probe (p).playWorldIntoBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = audio.getSample (ch, i);
                r.finite = r.finite && std::isfinite (v);
                sum += (double) v * v;
                ++count;
            }
    }
    r.rms = count > 0 ? std::sqrt (sum / count) : 0.0;
    return r;
}

// playPosition counts back from the newest rendered sample, so a larger value means an older
// sound.
int64_t heard (const HalcyraProcessor& p)
{
    return (int64_t) p.world.renderedSamples.load() - (int64_t) p.world.playPosition.load();
}
} // namespace

TEST (GripInTheBlock, AGripSoundsWhileTheTransportIsStoppedAndAStillOneIsSilent)
{
    auto p = prepared (512, false);
    auto& w = p->world;
    w.stemGainUi[0].store (0.0f); // the wind stays out (its grip would raise the live wind)
    EXPECT_EQ (playSeconds (*p, 0.2).rms, 0.0) << "stopped: the stems are faded out";

    // Grip rain, insects, water and horizon where the listener is, and scrub
    // forward into what the world has rendered ahead.
    const double at = (double) heard (*p);
    for (int k = 1; k < 5; ++k)
    {
        w.grips[k].grabPos.store (at);
        w.grips[k].held.store (true);
    }
    double grab = at;
    const auto scrub = playSeconds (*p, 1.0, 512, [&] {
        // Moves 358.4 samples per block, 0.7 of normal speed: 93 blocks carry the grab point about
        // 33331 samples, or 0.69 s, ahead.
        grab += 512.0 * 0.7;
        for (int k = 1; k < 5; ++k)
            w.grips[k].grabPos.store (grab);
    });
    EXPECT_TRUE (scrub.finite);
    EXPECT_GT (scrub.rms, 1e-4);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ (w.grips[k].shownState.load(), 1);

    // Held without moving: once the read position has caught up, nothing sounds.
    playSeconds (*p, 1.5);
    // The grab points stay where the scrub left them. A tiny remainder is allowed here, whereas
    // the released grips must end in exact silence.
    EXPECT_LT (playSeconds (*p, 0.2).rms, 1e-6);

    // Let go: the grips spring back to the live position, which is silent.
    for (int k = 1; k < 5; ++k)
        w.grips[k].held.store (false);
    const auto back = playSeconds (*p, 6.0);
    EXPECT_TRUE (back.finite);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ (w.grips[k].shownState.load(), 0);
    EXPECT_EQ (playSeconds (*p, 0.2).rms, 0.0);
}

TEST (GripInTheBlock, AReleaseIntoACoastFiresTheHandOnceWhileTheTransportPlays)
{
    constexpr int hand = 7;
    struct Case
    {
        const char* name;
        bool playing;
        double fling;
        bool fires;
    };
    // The stopped flick still coasts, but must not fire.
    const Case cases[] = {
        { "a flick", true, 6.0, true },
        { "a gentle release", true, 0.2, false },
        { "a flick while stopped", false, 6.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so no grip or meter carries over.
        auto p = prepared (512, c.playing);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        auto& g = p->world.grips[2];
        g.grabPos.store ((double) heard (*p) + kRate); // room to coast either way
        g.held.store (true);
        for (int b = 0; b < 4; ++b)
            p->processBlock (audio, midi);
        // Empties the meter, so that the next reading can only come from the release.
        p->wireOut.takeMeter (hand);

        // Speed and release are both stored between blocks, so the block that sees the release
        // also finds its speed.
        g.flingVel.store (c.fling);
        g.held.store (false);
        p->processBlock (audio, midi);
        // 3 is coasting, 2 springing back. The 1.0 merely separates this table's flings, 6.0 and
        // 0.2; it is not the engine's threshold.
        EXPECT_EQ (g.shownState.load(), c.fling > 1.0 ? 3 : 2);
        EXPECT_EQ (p->wireOut.takeMeter (hand), c.fires ? 1.0f : 0.0f);

        // The coast goes on: it fired once.
        p->processBlock (audio, midi);
        EXPECT_EQ (p->wireOut.takeMeter (hand), 0.0f);
    }
}

TEST (LiveWind, GrippingTheWindRaisesItAndLettingGoLetsItFallBack)
{
    auto p = prepared (512);
    auto& w = p->world;
    playSeconds (*p, 0.5);
    // Level -1 with gain 0 marks the live wind as not sounding.
    EXPECT_EQ (w.liveLevels[0].load(), -1.0f);
    EXPECT_EQ (w.liveLevels[1].load(), 0.0f);

    auto& g = w.grips[0];
    // One second behind the heard position, in sound already rendered.
    g.grabPos.store ((double) heard (*p) - kRate);
    g.held.store (true);
    const auto held = playSeconds (*p, 0.5);
    EXPECT_TRUE (held.finite);
    EXPECT_GT (w.liveLevels[1].load(), 0.99f); // the gain follows the grip's weight, 1
    EXPECT_GE (w.liveLevels[0].load(), 0.02f);
    EXPECT_LE (w.liveLevels[0].load(), 0.9f);

    g.held.store (false);
    // Nine blocks, about 96 ms: short enough to catch the gain while it is still falling.
    const auto after = playSeconds (*p, 0.1);
    EXPECT_TRUE (after.finite);
    EXPECT_GT (w.liveLevels[1].load(), 0.0f);
    EXPECT_LT (w.liveLevels[1].load(), 0.99f);

    const auto faded = playSeconds (*p, 8.0);
    EXPECT_TRUE (faded.finite);
    // Exact values: the fade has to finish and restore the idle marks, not just come close to
    // zero.
    EXPECT_EQ (w.liveLevels[0].load(), -1.0f);
    EXPECT_EQ (w.liveLevels[1].load(), 0.0f);
    EXPECT_EQ (w.liveWind.heldLevel, -1.0f);
}
