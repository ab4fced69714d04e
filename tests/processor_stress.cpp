// The processor as a plug-in host drives it: every common rate and block
// size, blocks that change size, a block larger than the one prepared, a
// second preparation at another rate, play heads that jump, and the
// parameters and the state worked from other threads while the audio runs
// (the editor's turn is in the window's tests). Every sample must be finite, nothing may crash or hang, and
// the world must never need a heal.
//
// Tests that run more than one thread carry "Thread" in their name: the
// thread-sanitizer run picks them by it.
#include "HostSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace hosttest;

// ---------------------------------------------------------------------------
// One thread, as a host calls

TEST (HostStress, EveryRateAndBlockSizePlaysFiniteSound)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    const int sizes[] = { 1, 16, 64, 100, 512, 1024, 4096 };
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        Host host;
        host.prepare (rate, kLargestBlock);
        for (int n : sizes)
        {
            SCOPED_TRACE (n);
            // A third of a second each; the one-sample blocks a few thousand calls.
            ASSERT_TRUE (host.playFor (n == 1 ? 3000 : (int) (rate / 3), n));
        }
        // The air fades in over two seconds after a preparation: by now the
        // world is heard.
        ASSERT_TRUE (host.playFor ((int) rate, 512));
        EXPECT_GT (host.peak, 1.0e-4f);
        EXPECT_FALSE (host.badMidiTimes);
        expectNoHeal (host.p());
    }
}

TEST (HostStress, BlocksThatChangeSizeLargerBlocksAndAnotherRate)
{
    struct Case
    {
        const char* what;
        int channels;
        double rate, secondRate;
        int prepared;
    };
    const Case cases[] = {
        { "stereo, varying sizes, prepared for the largest", 2, 48000.0, 96000.0, kLargestBlock },
        { "stereo, blocks up to 4096 after preparing for 64", 2, 44100.0, 48000.0, 64 },
        { "mono, blocks larger than the 512 prepared", 1, 96000.0, 44100.0, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host (c.channels);
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> size (1, kLargestBlock);

        host.prepare (c.rate, c.prepared);
        for (int b = 0; b < 60; ++b)
            ASSERT_TRUE (host.play (size (rng)));
        expectNoHeal (host.p());

        // The host changes its device: a new rate, the same processor.
        host.prepare (c.secondRate, c.prepared);
        for (int b = 0; b < 60; ++b)
            ASSERT_TRUE (host.play (size (rng)));
        ASSERT_TRUE (host.playFor ((int) c.secondRate, 333));

        EXPECT_GT (host.peak, 1.0e-4f);
        EXPECT_FALSE (host.badMidiTimes);
        expectNoHeal (host.p());
    }
}

TEST (HostStress, PlayHeadsThatJumpStopAndReportOddTempos)
{
    Host host;
    HostPlayHead head;
    host.p().setPlayHead (&head);
    host.prepare (48000.0, 512);

    struct Report
    {
        double bpm, ppq;
        bool playing;
    };
    // Count-in before zero, a loop jumping back, a long session, tempo 0
    // (free-running), very slow and very fast tempos, a stopped host.
    const Report reports[] = {
        { 120.0, -8.0, true }, { 120.0, -0.01, true }, { 120.0, 16.0, true },  { 120.0, 4.0, true },
        { 60.0, 123456.75, true }, { 0.0, 0.0, true }, { 1.0, 2.0, true },    { 999.0, 1.0e6, true },
        { 140.0, 32.0, false }, { 140.0, 1.0e9, true },
    };
    for (const auto& r : reports)
    {
        SCOPED_TRACE (r.ppq);
        double ppq = r.ppq;
        for (int b = 0; b < 40; ++b)
        {
            head.set (r.bpm, ppq, r.playing);
            ASSERT_TRUE (host.play (512));
            if (r.playing)
                ppq += 512.0 / 48000.0 * r.bpm / 60.0;
        }
    }
    head.info = {};
    ASSERT_TRUE (host.playFor (48000, 512));
    host.p().setPlayHead (nullptr);
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (host.p());
}

TEST (HostStress, StateSavedRestoredAndSavedAgainIsByteIdentical)
{
    Host host;
    host.prepare (48000.0, 256);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (auto* param : host.p().getParameters())
        param->setValueNotifyingHost (value (rng));
    host.p().world.requestedWorld.store (3);
    host.p().world.seedRequest.store (0x1234567890ABCDEFull);
    ASSERT_TRUE (host.playFor (48000, 256));

    const auto first = saveState (host.p());
    ASSERT_GT (first.getSize(), 9u);

    // Into a fresh processor, as a host restores a session...
    Host other;
    restoreState (other.p(), first);
    EXPECT_EQ (saveState (other.p()), first);

    // ...and back into the one that wrote it, while it plays.
    restoreState (host.p(), first);
    ASSERT_TRUE (host.playFor (4096, 256));
    EXPECT_EQ (saveState (host.p()), first);
}

// ---------------------------------------------------------------------------
// Other threads while the audio runs

TEST (HostThreads, ParametersFromAnotherThreadWhileAudioRuns)
{
    Host host;
    host.prepare (48000.0, 1024);
    std::atomic<bool> allFinite { true }, audioDone { false };
    std::atomic<int> played { 0 };

    auto automation = [&] (const std::atomic<bool>& stop) {
        auto params = host.p().getParameters();
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        for (int round = 0; keepGoing (round, 100000, stop, audioDone); ++round)
        {
            for (int i = 0; i < params.size(); ++i)
            {
                auto* param = params[i];
                param->beginChangeGesture();
                switch (round % 3)
                {
                    case 0: param->setValueNotifyingHost (value (rng)); break;         // random
                    case 1: param->setValueNotifyingHost ((round + i) % 2 ? 1.0f : 0.0f); break; // extremes
                    default:                                                           // a ramp
                        for (int step = 0; step <= 16; ++step)
                            param->setValueNotifyingHost ((float) step / 16.0f);
                        break;
                }
                param->endChangeGesture();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };

    runWithMessageThread ({ audioThread (host, 600, allFinite, audioDone, played), automation });
    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (host.p());
}

TEST (HostThreads, StateSavedAndRestoredFromAnotherThreadWhileAudioRuns)
{
    Host host;
    host.prepare (44100.0, 512);

    // Two different sounds to switch between, and blocks a host could mangle.
    const auto plain = saveState (host.p());
    for (auto* param : host.p().getParameters())
        param->setValueNotifyingHost (0.9f);
    host.p().world.requestedWorld.store (4);
    ASSERT_TRUE (host.playFor (44100, 512));
    const auto changed = saveState (host.p());
    juce::MemoryBlock cut (changed.getData(), changed.getSize() / 2);
    juce::MemoryBlock junk (changed.getSize(), true);

    // A restore that changes the world prepares the world again on the audio
    // thread (five seconds rendered ahead), so a restore comes every 100
    // blocks whatever the speed; saves come between them all the time.
    std::atomic<bool> allFinite { true }, audioDone { false }, allSaved { true };
    std::atomic<int> played { 0 };
    auto sessions = [&] (const std::atomic<bool>& stop) {
        const juce::MemoryBlock* blocks[] = { &plain, &changed, &cut, &junk };
        int restores = 0;
        for (int i = 0; keepGoing (i, 1000000, stop, audioDone); ++i)
        {
            if (played.load() >= restores * 100)
                restoreState (host.p(), *blocks[restores++ % 4]);
            if (saveState (host.p()).getSize() <= 9)
                allSaved.store (false);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    runWithMessageThread ({ audioThread (host, 800, allFinite, audioDone, played), sessions });
    EXPECT_TRUE (allFinite.load());
    EXPECT_TRUE (allSaved.load());
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (host.p());
}
