// The processor as a plug-in host drives it: every common rate and block
// size, blocks that change size, a block larger than the one prepared, a
// second preparation at another rate, play heads that jump, and the
// parameters, the state and the editor worked from other threads while the
// audio runs. Every sample must be finite, nothing may crash or hang, and
// the world must never need a heal.
//
// Tests that run more than one thread carry "Thread" in their name: the
// thread-sanitizer run picks them by it.
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

namespace juce
{
// The Linux message loop's single step (JUCE's own test runners use it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int kLargestBlock = 4096;

// A play head a host would hand over: tempo, position and play state as the
// test sets them, or no position at all.
struct HostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (double bpm, double ppq, bool isPlaying)
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setPpqPosition (ppq);
        p.setIsPlaying (isPlaying);
        info = p;
    }
};

// The host's side of the audio callback: a buffer that holds garbage before
// every block (hosts do not clear it) and MIDI input the processor must
// ignore.
class Host
{
public:
    explicit Host (int channels = 2) : storage (channels, kLargestBlock)
    {
        midi.ensureSize (8192);
        processor = std::make_unique<HalcyraProcessor>();
        processor->running.store (true);
    }

    HalcyraProcessor& p() { return *processor; }

    void prepare (double rate, int block)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    // One block of n samples (n up to 4096). Returns false when a sample of
    // the output is not finite.
    bool play (int n)
    {
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), std::nanf (""), n);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 64), n - 1);

        processor->processBlock (block, midi);

        bool finite = true;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const float* d = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite (d[i]);
                peak = std::max (peak, std::abs (d[i]));
            }
        }
        for (const auto m : midi)
            if (m.samplePosition < 0 || m.samplePosition >= n)
                badMidiTimes = true;
        return finite;
    }

    // Plays about `samples` samples in blocks of n; false at the first
    // non-finite block.
    bool playFor (int samples, int n)
    {
        for (int done = 0; done < samples; done += n)
            if (! play (n))
                return false;
        return true;
    }

    float peak = 0.0f;
    bool badMidiTimes = false;

private:
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    std::unique_ptr<HalcyraProcessor> processor;
};

// A heal prints its line and sets the cooldown to five seconds of samples;
// every run here is shorter than that after its last heal could have been.
void expectNoHeal (HalcyraProcessor& p)
{
    EXPECT_EQ (p.healCooldown, 0) << "the world produced non-finite audio and was healed";
}

juce::MemoryBlock saveState (HalcyraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (HalcyraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Runs `work` on `threads` threads while this (the message) thread keeps
// dispatching posted jobs, timers and async updates. Every worker loop is
// bounded by its own count; should one still not finish, `stop` is raised
// after a generous deadline so that nothing hangs, and the test fails.
void runWithMessageThread (std::vector<std::function<void (const std::atomic<bool>& stop)>> work,
                           const std::function<void()>& onMessageThread = {})
{
    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (auto& w : work)
        threads.emplace_back ([&stop, &finished, w] {
            w (stop);
            finished.fetch_add (1);
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (10);
    while (finished.load() < (int) threads.size())
    {
        if (onMessageThread)
            onMessageThread();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (std::chrono::steady_clock::now() > deadline)
        {
            stop.store (true);
            ADD_FAILURE() << "the workers did not finish: something hangs";
            break;
        }
    }
    for (auto& t : threads)
        t.join();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// The audio thread of the threaded tests: blocks of changing size, counted
// in `played`. Raises `done` when it has played them, which ends the other
// workers' loops.
std::function<void (const std::atomic<bool>&)> audioThread (Host& host, int blocks, std::atomic<bool>& allFinite,
                                                            std::atomic<bool>& done, std::atomic<int>& played)
{
    return [&host, blocks, &allFinite, &done, &played] (const std::atomic<bool>& stop) {
        const int sizes[] = { 512, 64, 100, 1024, 16, 480, 256 };
        for (int b = 0; b < blocks && ! stop.load(); ++b)
        {
            if (! host.play (sizes[b % 7]))
                allFinite.store (false);
            played.store (b + 1);
        }
        done.store (true);
    };
}

// A worker's loop: until the audio is done, at most `rounds` times.
bool keepGoing (int round, int rounds, const std::atomic<bool>& stop, const std::atomic<bool>& audioDone)
{
    return round < rounds && ! stop.load() && ! audioDone.load();
}
} // namespace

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

TEST (HostThreads, EditorOpenedAndClosedWhileAudioRunsAndTheViewPokes)
{
    Host host;
    host.prepare (48000.0, 256);
    std::atomic<bool> allFinite { true }, audioDone { false };
    std::atomic<int> played { 0 };

    // What the views do besides the editor itself: pokes into the excite
    // queue and grips on the stems, from the message thread's side.
    auto view = [&] (const std::atomic<bool>& stop) {
        auto& w = host.p().world;
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int i = 0; keepGoing (i, 100000, stop, audioDone); ++i)
        {
            halc::ExciteSlot poke;
            poke.kind = i % 5;
            poke.code = i % 10;
            poke.value = unit (rng);
            poke.amount = unit (rng);
            w.pushExcite (poke);

            auto& grip = w.grips[i % halc::World::numStems];
            if (i % 3 == 0)
            {
                grip.grabPos.store ((double) w.renderedSamples.load() - 4096.0 * unit (rng));
                grip.weight.store (unit (rng));
                grip.loop.store (i % 2 == 0);
                grip.held.store (true);
            }
            else
            {
                grip.flingVel.store (2.0 * unit (rng) - 1.0);
                grip.held.store (false);
            }
            w.stemGainUi[i % halc::World::numStems].store (unit (rng));
            if (i % 50 == 0)
                w.requestedWorld.store ((i / 50) % 6);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    };

    int editorsMade = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto openAndClose = [&] {
        if (editor == nullptr)
        {
            editor.reset (host.p().createEditorIfNeeded());
            if (editor != nullptr)
            {
                ++editorsMade;
                // Painted into an image: no display needed, every view's paint runs.
                editor->createComponentSnapshot (editor->getLocalBounds());
            }
        }
        else
        {
            editor->createComponentSnapshot (editor->getLocalBounds());
            editor.reset();
        }
    };

    runWithMessageThread ({ audioThread (host, 600, allFinite, audioDone, played), view }, openAndClose);
    editor.reset();

    EXPECT_GT (editorsMade, 0);
    EXPECT_TRUE (allFinite.load());
    EXPECT_FALSE (host.badMidiTimes);
    expectNoHeal (host.p());
}
