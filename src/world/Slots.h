#pragma once

// What the world shares with the views and the processor's audio block: the
// grip slots (every field atomic, written by the field view and the audio
// block), the excite commands and the stem rings. A ring's buffers are
// allocated by the world's preparation only, while no audio runs; the audio
// block and the world then only read and write inside them.

#include "world/Agents.h"
#include "world/VoiceLanes.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace halc
{

// One stem's grip, written by the field view and worked by the audio block.
// Every field crosses threads, so every field is atomic.
struct GripSlot
{
    // written by the field view
    std::atomic<bool> held { false };
    std::atomic<double> grabPos { 0.0 };
    std::atomic<float> weight { 1.0f };
    std::atomic<double> flingVel { 0.0 };
    std::atomic<float> tone { 0.0f };
    std::atomic<bool> loop { false };
    std::atomic<float> feel { 0.0f };
    std::atomic<double> loopStart { 0.0 };
    std::atomic<double> loopEnd { 0.0 };
    // written by the audio block (and the world's prepare and voicing)
    std::atomic<int> shownState { 0 };
    std::atomic<double> shownReadPos { 0.0 };
    std::atomic<double> shownVel { 0.0 };
    std::atomic<float> shownMix { 0.0f };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> state { 0 };
    std::atomic<double> readPos { 0.0 };
    std::atomic<double> vel { 0.0 };
    std::atomic<double> returnVel { 0.0 };
    std::atomic<bool> heavy { false };
    std::atomic<float> mix { 0.0f };
    std::atomic<float> mixTarget { 1.0f };
    std::atomic<float> filterL { 0.0f };
    std::atomic<float> filterR { 0.0f };
};

// One command of the excite queue from the field view.
struct ExciteSlot
{
    Agent kind = Agent::wind;                      // the agent aimed at; informative only
    ExciteCommand code = ExciteCommand::windPress; // the command
    float value = 0.0f;
    float amount = 0.0f;
};

// One stem's stereo history: world sample t lives in slot t & mask.
struct AudioRing
{
    // Silence kept just before historyStart, so that a read near the start
    // of the present world never touches what lay there before.
    static constexpr int guardSamples = 4096;

    std::vector<float> left, right;
    int size = 0;
    int mask = -1;
    std::atomic<int64_t> writePos { 0 };
    // The first sample of the present world: older slots hold nothing worth
    // hearing (a world started afresh does not clear its whole history).
    std::atomic<int64_t> historyStart { 0 };
    // Every sample written from this world sample on is usual (see
    // unusualSample): the audio block may then copy a stretch of them
    // instead of reading it. Only moves forward.
    std::atomic<int64_t> usualFrom { 0 };
};

// Whether a ring sample could make the cubic read on whole samples (below)
// differ from the sample itself. The read adds a correction term that is a
// zero when the neighbours are ordinary numbers, and +0 plus a zero of
// either sign is +0; so only a -0 (whose sign the term decides) and a
// neighbour of 1e30 or more, infinite or NaN (which could overflow or poison
// the term) ask for the read. On the bits, so that loops vectorise.
inline uint32_t unusualSample (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    constexpr uint32_t minusZero = 0x80000000u;
    constexpr uint32_t huge = 0x7149F2CAu; // 1e30f
    return (uint32_t) (bits == minusZero) | (uint32_t) ((bits & 0x7FFFFFFFu) >= huge);
}

// unusualSample on four samples: all bits set in a lane whose sample is.
inline LaneBits unusualLanes (Lanes x) noexcept
{
    const auto bits = (LaneBits) x;
    return (bits == INT32_MIN) | ((bits & 0x7FFFFFFF) >= 0x7149F2CA);
}

// Four-point cubic (Catmull-Rom) read of one side of a ring at a fractional
// world sample; at a whole position it returns that sample exactly. The
// block reads the stems with it at the heard position and the grips where
// the finger holds them.
inline float ringRead (const std::vector<float>& v, int64_t mask, double position) noexcept
{
    const double whole = std::floor (position);
    const auto i = (int64_t) whole;
    const auto t = (float) (position - whole);
    const float p0 = v[(size_t) ((i - 1) & mask)];
    const float p1 = v[(size_t) (i & mask)];
    const float p2 = v[(size_t) ((i + 1) & mask)];
    const float p3 = v[(size_t) ((i + 2) & mask)];
    return p1 + 0.5f * t * ((p2 - p0) + t * ((2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) + p3 - p0)));
}

// ringRead over a ring's history: what lies before the present world (and
// its silent guard) reads as silence, as if the ring had been cleared.
inline float historyRead (const std::vector<float>& v, int64_t mask, double position, int64_t historyStart) noexcept
{
    if (std::floor (position) - 1.0 < (double) (historyStart - AudioRing::guardSamples))
        return 0.0f;
    return ringRead (v, mask, position);
}

} // namespace halc
