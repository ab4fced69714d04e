#include "music/Clock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using core::Clock;

namespace
{
Clock::HostPosition noHost()
{
    return {};
}

Clock::HostPosition host (double bpm, bool playing, bool hasPpq = false, double ppq = 0.0)
{
    Clock::HostPosition h;
    h.hasTempo = true;
    h.bpm = bpm;
    h.isPlaying = playing;
    h.hasPpq = hasPpq;
    h.ppq = ppq;
    return h;
}

Clock preparedClock (double sampleRate)
{
    Clock c;
    c.sampleRate = sampleRate;
    return c;
}
} // namespace

TEST (Clock, DefaultsAndTempoMultipliers)
{
    Clock c;
    EXPECT_EQ (c.sampleRate, 44100.0);
    EXPECT_EQ (c.bpm, 120.0);
    EXPECT_FALSE (c.running);
    EXPECT_EQ (c.position, 0.0);
    EXPECT_EQ (c.multiplierIndex, 1);
    EXPECT_FALSE (c.restarted);
    EXPECT_FALSE (c.hostWasPlaying);
    EXPECT_EQ (c.lastHostPpq, -1.0);
    EXPECT_FALSE (c.lastRunFlag);
    EXPECT_EQ (c.defaultBpm, 120.0);
    EXPECT_FALSE (c.freeRunning);
    EXPECT_FALSE (c.startPending);
    EXPECT_TRUE (c.listeners.empty());

    struct Case
    {
        int index;
        double bpm, effective;
    };
    const Case cases[] {
        { 0, 120.0, 60.0 }, { 1, 120.0, 120.0 }, { 2, 120.0, 240.0 }, { 1, 93.5, 93.5 },
        { -3, 100.0, 50.0 }, { 7, 100.0, 200.0 }, // indices outside the three multipliers are clamped
    };
    for (const Case& k : cases)
    {
        c.multiplierIndex = k.index;
        c.bpm = k.bpm;
        EXPECT_EQ (c.getEffectiveBpm(), k.effective) << k.index;
    }
}

TEST (Clock, FreeRunningAdvancesInSixteenths)
{
    Clock c = preparedClock (48000.0);
    int restarts = 0;
    c.listeners.push_back ([&] { ++restarts; });

    // Stopped: no movement.
    auto t = c.followTransport (noHost(), false, 48000);
    EXPECT_TRUE (c.freeRunning);
    EXPECT_FALSE (t.playing);
    EXPECT_FALSE (t.hostSynced);
    EXPECT_EQ (c.position, 0.0);
    EXPECT_EQ (restarts, 0);

    // Started: the first block restarts, then one second at 120 BPM is two
    // beats, eight sixteenths.
    t = c.followTransport (noHost(), true, 48000);
    EXPECT_TRUE (c.restarted);
    EXPECT_FALSE (c.startPending);
    EXPECT_EQ (restarts, 1);
    EXPECT_TRUE (t.playing);
    EXPECT_DOUBLE_EQ (c.position, 8.0);
    EXPECT_DOUBLE_EQ (t.positionQuarters, 2.0);
    EXPECT_DOUBLE_EQ (t.positionBars, 0.5);
    EXPECT_EQ (t.effectiveBpm, 120.0);
    EXPECT_DOUBLE_EQ (t.samplesPerBar, 96000.0);

    // Small blocks add up to the same position as one large block.
    for (int i = 0; i < 375; ++i)
        c.followTransport (noHost(), true, 128);
    EXPECT_FALSE (c.restarted);
    EXPECT_EQ (restarts, 1);
    EXPECT_NEAR (c.position, 16.0, 1e-9);

    // A doubled tempo multiplier doubles the pace.
    c.multiplierIndex = 2;
    c.followTransport (noHost(), true, 24000);
    EXPECT_NEAR (c.position, 24.0, 1e-9);
    c.multiplierIndex = 1;

    // Stopping resets the position to bar 0 and holds it.
    t = c.followTransport (noHost(), false, 4800);
    EXPECT_EQ (c.position, 0.0);
    EXPECT_FALSE (t.playing);
    t = c.followTransport (noHost(), false, 4800);
    EXPECT_EQ (c.position, 0.0);

    // Starting again restarts at bar 0 and calls the listeners again.
    c.followTransport (noHost(), true, 6000);
    EXPECT_EQ (restarts, 2);
    EXPECT_DOUBLE_EQ (c.position, 1.0);
}

TEST (Clock, PositionWrapsAtOneBillionSixteenths)
{
    Clock c = preparedClock (48000.0);
    c.running = true;
    c.position = Clock::kWrap - 2.0;
    c.advance (12000); // one sixteenth at 120 BPM is 6000 samples
    EXPECT_NEAR (c.position, 0.0, 1e-6);
    c.position = Clock::kWrap - 1.0;
    c.advance (24000);
    EXPECT_NEAR (c.position, 3.0, 1e-6);

    // No rate, no samples or not running: no movement.
    c.position = 5.0;
    c.advance (-100);
    c.advance (0);
    EXPECT_EQ (c.position, 5.0);
    c.running = false;
    c.advance (6000);
    EXPECT_EQ (c.position, 5.0);
    c.running = true;
    c.sampleRate = 0.0;
    c.advance (6000);
    EXPECT_EQ (c.position, 5.0);
}

TEST (Clock, FollowsTheHostTransport)
{
    Clock c = preparedClock (48000.0);
    int restarts = 0;
    c.listeners.push_back ([&] { ++restarts; });

    // Host stopped at 90 BPM: synced, not running.
    auto t = c.followTransport (host (90.0, false, true, 8.0), true, 512);
    EXPECT_TRUE (t.hostSynced);
    EXPECT_FALSE (c.freeRunning);
    EXPECT_FALSE (c.running);
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (c.bpm, 90.0);
    EXPECT_EQ (t.positionQuarters, 8.0);
    EXPECT_EQ (t.positionBars, 2.0);
    EXPECT_EQ (restarts, 0); // the pending start is the free-running clock's

    // Playback starts at quarter 16: the clock jumps there and restarts.
    t = c.followTransport (host (90.0, true, true, 16.0), true, 4800);
    EXPECT_TRUE (c.restarted);
    EXPECT_EQ (restarts, 1);
    EXPECT_TRUE (c.running);
    EXPECT_TRUE (c.hostWasPlaying);
    EXPECT_EQ (c.lastHostPpq, 16.0);
    EXPECT_DOUBLE_EQ (c.position, 64.0 + 90.0 / 60.0 * 4.0 * 0.1); // then advances by the block
    EXPECT_EQ (t.positionBars, 4.0);
    EXPECT_DOUBLE_EQ (t.samplesPerBar, 48000.0 * 60.0 / 90.0 * 4.0);

    // Steady playback within a quarter note: no restart.
    t = c.followTransport (host (90.0, true, true, 16.15), true, 4800);
    EXPECT_FALSE (c.restarted);
    EXPECT_EQ (c.lastHostPpq, 16.15);
    EXPECT_EQ (restarts, 1);

    // A jump of more than one quarter note restarts.
    c.followTransport (host (90.0, true, true, 40.0), true, 4800);
    EXPECT_TRUE (c.restarted);
    EXPECT_EQ (restarts, 2);

    // Playing without a position: keeps running, no restart.
    t = c.followTransport (host (90.0, true), true, 4800);
    EXPECT_TRUE (c.running);
    EXPECT_TRUE (t.playing);
    EXPECT_EQ (t.positionQuarters, 0.0);
    EXPECT_EQ (restarts, 2);

    // The host stops: position back to 0, no host position remembered.
    c.followTransport (host (90.0, false), true, 4800);
    EXPECT_EQ (c.position, 0.0);
    EXPECT_EQ (c.lastHostPpq, -1.0);
    EXPECT_FALSE (c.hostWasPlaying);
    EXPECT_FALSE (c.running);

    // The host goes away: free running at the default tempo; the start that
    // was pending since the first block happens now.
    t = c.followTransport (noHost(), true, 6000);
    EXPECT_TRUE (c.freeRunning);
    EXPECT_EQ (c.bpm, 120.0);
    EXPECT_TRUE (c.restarted);
    EXPECT_EQ (restarts, 3);
    EXPECT_DOUBLE_EQ (c.position, 1.0);
}

TEST (Clock, HostValuesThatAreNotNumbersCountAsMissing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (double tempo : { 0.0, -60.0, nan, inf })
    {
        Clock c = preparedClock (48000.0);
        auto t = c.followTransport (host (tempo, true, true, 4.0), true, 6000);
        EXPECT_FALSE (t.hostSynced) << tempo;
        EXPECT_TRUE (c.freeRunning) << tempo;
        EXPECT_EQ (c.bpm, 120.0) << tempo;
        EXPECT_DOUBLE_EQ (c.position, 1.0) << tempo;
    }

    Clock c = preparedClock (48000.0);
    auto t = c.followTransport (host (100.0, true, true, nan), true, 4800);
    EXPECT_TRUE (t.hostSynced);
    EXPECT_FALSE (c.restarted);
    EXPECT_TRUE (std::isfinite (c.position));
    EXPECT_EQ (t.positionQuarters, 0.0);

    // Tempos below 20 BPM give bars no longer than at 20 BPM.
    t = c.followTransport (host (5.0, true), true, 1);
    EXPECT_DOUBLE_EQ (t.samplesPerBar, 48000.0 * 60.0 / 20.0 * 4.0);
}
