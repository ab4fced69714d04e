/*
 * Keeps a musical position in sixteenth notes and reports it once per audio block. followTransport
 * takes in run-flag changes, then lets a valid host tempo drive the clock or falls back to the run
 * flag, and finally calls advance. Both paths restart through notifyRestart, which calls the
 * listeners synchronously in the middle of the block. Call it once per block, because it detects
 * starts and jumps by comparing with the previous call.
 */
#include "music/Clock.h"

#include <algorithm>
#include <cmath>

namespace core
{
Clock::~Clock() = default;

void Clock::notifyRestart()
{
    restarted = true;
    for (auto& listener : listeners)
        if (listener)
            listener();
}

void Clock::advance (int numSamples)
{
    // The negated comparison also rejects a sample rate that is not a number.
    if (! running || ! (sampleRate > 0.0) || numSamples <= 0)
        return;
    // At 120 BPM one second of samples adds 120 / 60 * 4 = 8 sixteenths.
    position += getEffectiveBpm() / 60.0 * 4.0 * numSamples / sampleRate;
    if (position >= kWrap)
        position -= kWrap;
}

Clock::BlockTransport Clock::followTransport (const HostPosition& host, bool runFlag, int numSamples)
{
    if (runFlag != lastRunFlag)
    {
        if (runFlag)
            startPending = true;
        lastRunFlag = runFlag;
        position = 0.0;
    }
    restarted = false;

    // Values a host reports are outside input: a tempo or position that is
    // not a finite number counts as not reported.
    const bool hostTempo = host.hasTempo && std::isfinite (host.bpm) && host.bpm > 0.0;
    const bool hostPpq = host.hasPpq && std::isfinite (host.ppq);

    BlockTransport t;
    if (hostTempo)
    {
        bpm = host.bpm;
        freeRunning = false;
        if (! host.isPlaying)
        {
            if (hostWasPlaying)
            {
                position = 0.0;
                lastHostPpq = -1.0;
            }
            hostWasPlaying = false;
            running = false;
        }
        else
        {
            if (hostPpq)
            {
                const double p = host.ppq;
                // Moves of up to one quarter note count as normal playback. Going from 4.0 to 8.0
                // is a jump: position becomes 32 and the listeners are called.
                if (hostWasPlaying && (lastHostPpq < 0.0 || std::abs (p - lastHostPpq) <= 1.0))
                {
                    lastHostPpq = p;
                }
                else
                {
                    // Playback just started, or the host jumped.
                    position = p * 4.0;
                    lastHostPpq = p;
                    notifyRestart();
                }
            }
            hostWasPlaying = true;
            running = true;
        }
        t.hostSynced = true;
        t.effectiveBpm = host.bpm;
    }
    else
    {
        bpm = defaultBpm;
        running = runFlag;
        freeRunning = true;
        hostWasPlaying = false;
        lastHostPpq = -1.0;
        if (startPending)
        {
            startPending = false;
            notifyRestart();
        }
        t.hostSynced = false;
        t.effectiveBpm = getEffectiveBpm();
    }

    // Taken after any restart but before the advance, so startBars marks the block's first sample.
    const double before = position;
    advance (numSamples);

    t.positionQuarters = freeRunning ? position * 0.25 : (hostPpq ? host.ppq : 0.0);
    t.positionBars = t.positionQuarters * 0.25;
    t.startBars = freeRunning ? before * 0.25 * 0.25 : t.positionBars;
    t.playing = freeRunning ? running : host.isPlaying;
    t.samplesPerBar = samplesPerBar (t.effectiveBpm);
    return t;
}
} // namespace core
