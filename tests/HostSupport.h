#pragma once

// A plug-in host's side of the processor for the host-style tests: the
// audio callback with a buffer that holds garbage before every block, play
// heads, state blocks, and worker threads run while this (the message)
// thread dispatches posted jobs, timers and async updates.
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step (JUCE's own test runners use it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace hosttest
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
        if (onMidiOut)
            onMidiOut (midi);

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
    // Sees every block's MIDI output, on the thread that plays it.
    std::function<void (const juce::MidiBuffer&)> onMidiOut;

private:
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    std::unique_ptr<HalcyraProcessor> processor;
};

// Note-ons and note-offs of a MIDI output, paired per channel and key.
struct NotePairing
{
    bool sounding[16][128] = {};
    int noteOns = 0;
    int faults = 0; // a second note-on for a sounding note, or an off for a silent one

    void feed (const juce::MidiBuffer& midi)
    {
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            if (! msg.isNoteOnOrOff())
                continue;
            bool& s = sounding[msg.getChannel() - 1][msg.getNoteNumber()];
            if (msg.isNoteOn())
                ++noteOns;
            if (msg.isNoteOn() == s)
                ++faults;
            s = msg.isNoteOn();
        }
    }

    int stillSounding() const
    {
        int n = 0;
        for (const auto& channel : sounding)
            for (const bool s : channel)
                n += s ? 1 : 0;
        return n;
    }
};

// A heal prints its line and sets the cooldown to five seconds of samples;
// every run here is shorter than that after its last heal could have been.
inline void expectNoHeal (HalcyraProcessor& p)
{
    EXPECT_EQ (probe (p).healCooldown, 0) << "the world produced non-finite audio and was healed";
}

inline juce::MemoryBlock saveState (HalcyraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (HalcyraProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Runs `work` on `threads` threads while this (the message) thread keeps
// dispatching posted jobs, timers and async updates. Every worker loop is
// bounded by its own count; should one still not finish, `stop` is raised
// after a generous deadline so that nothing hangs, and the test fails.
inline void runWithMessageThread (std::vector<std::function<void (const std::atomic<bool>& stop)>> work,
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
inline std::function<void (const std::atomic<bool>&)> audioThread (Host& host, int blocks, std::atomic<bool>& allFinite,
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
inline bool keepGoing (int round, int rounds, const std::atomic<bool>& stop, const std::atomic<bool>& audioDone)
{
    return round < rounds && ! stop.load() && ! audioDone.load();
}
} // namespace hosttest
